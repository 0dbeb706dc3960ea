-- Rename batches: a job that gives the papers of one upload new file names from their metadata, and
-- the outcome for each paper. A batch left pending or running by a stopped service is resumed at
-- start-up from its first item without an outcome.
CREATE TABLE rename_batches (
  id               INTEGER PRIMARY KEY,
  user_id          INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  group_id         INTEGER NOT NULL,
  filename_pattern TEXT NOT NULL,
  lang             TEXT NOT NULL CHECK (lang IN ('en', 'zh')),
  use_crossref     INTEGER NOT NULL CHECK (use_crossref IN (0, 1)),
  status           TEXT NOT NULL CHECK (status IN ('pending', 'running', 'done', 'error')),
  error            TEXT,
  created_at       INTEGER NOT NULL
);
CREATE INDEX rename_batches_unfinished ON rename_batches (status) WHERE status IN ('pending', 'running');

-- One row per paper of the batch, in the order given. `done` is set once the outcome is recorded;
-- original_name is the file name before the batch touched it.
CREATE TABLE rename_batch_items (
  batch_id      INTEGER NOT NULL REFERENCES rename_batches (id) ON DELETE CASCADE,
  position      INTEGER NOT NULL,
  paper_id      INTEGER NOT NULL,
  done          INTEGER NOT NULL DEFAULT 0 CHECK (done IN (0, 1)),
  original_name TEXT NOT NULL DEFAULT '',
  new_name      TEXT NOT NULL DEFAULT '',
  year          TEXT NOT NULL DEFAULT '',
  source        TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (batch_id, position)
);
