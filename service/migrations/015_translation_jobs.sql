-- Full-text translation jobs of papers, and the block translations that passed the coverage check.

-- One row per job. At most one job per paper and user is active ('queued', 'processing',
-- 'cancelling'); a job still active when the service starts belonged to a process that stopped and
-- becomes 'interrupted'. `manifest` is the finished document (JSON) of a 'ready' job; the job's images
-- live in a directory of their own named by the job id.
CREATE TABLE translation_jobs (
  id               INTEGER PRIMARY KEY,
  user_id          INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  paper_id         INTEGER NOT NULL REFERENCES papers (id) ON DELETE CASCADE,
  mode             TEXT NOT NULL,
  target_language  TEXT NOT NULL DEFAULT 'zh',
  status           TEXT NOT NULL DEFAULT 'queued'
                   CHECK (status IN ('queued', 'processing', 'cancelling', 'ready', 'failed', 'cancelled',
                                     'interrupted')),
  stage            TEXT NOT NULL DEFAULT 'queued',
  current          INTEGER NOT NULL DEFAULT 0,
  total            INTEGER NOT NULL DEFAULT 0,
  reused_blocks    INTEGER NOT NULL DEFAULT 0,
  error            TEXT NOT NULL DEFAULT '',
  manifest         TEXT,
  created_at       INTEGER NOT NULL,
  updated_at       INTEGER NOT NULL,
  finished_at      INTEGER
);
CREATE INDEX translation_jobs_by_paper ON translation_jobs (user_id, paper_id, id);
CREATE UNIQUE INDEX translation_jobs_one_active ON translation_jobs (user_id, paper_id)
  WHERE status IN ('queued', 'processing', 'cancelling');

-- A block's translation once it passed the coverage check, keyed by a hash of its source text: a later
-- job of the same paper, user and target language uses it instead of asking the model again.
CREATE TABLE translation_verified_blocks (
  user_id          INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  paper_id         INTEGER NOT NULL REFERENCES papers (id) ON DELETE CASCADE,
  target_language  TEXT NOT NULL,
  source_hash      TEXT NOT NULL,
  translated       TEXT NOT NULL,
  created_at       INTEGER NOT NULL,
  PRIMARY KEY (user_id, paper_id, target_language, source_hash)
);
