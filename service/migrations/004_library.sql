-- The library: each user's nested groups of papers, the papers with the metadata read from their
-- PDFs, and the bytes each user's stored PDFs take. Times are whole seconds since the Unix epoch.
-- The PDF files themselves live in the data directory, one folder per user, named by file_key.

-- Bytes of the user's stored PDFs, kept up to date by uploads and deletions.
ALTER TABLE users ADD COLUMN storage_used INTEGER NOT NULL DEFAULT 0;

-- Siblings sort by sort_order, then id. Every user has exactly one system group (is_system = 1),
-- created on first use; it sorts before its siblings (sort_order -1) and cannot be renamed, moved
-- or deleted. A group's user is the user of every group and paper below it.
CREATE TABLE paper_groups (
  id         INTEGER PRIMARY KEY,
  user_id    INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  parent_id  INTEGER REFERENCES paper_groups (id) ON DELETE CASCADE,
  name       TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0,
  is_system  INTEGER NOT NULL DEFAULT 0 CHECK (is_system IN (0, 1)),
  created_at INTEGER NOT NULL
);
CREATE INDEX paper_groups_by_user ON paper_groups (user_id, parent_id);
CREATE UNIQUE INDEX paper_groups_one_system_group ON paper_groups (user_id) WHERE is_system = 1;

CREATE TABLE papers (
  id          INTEGER PRIMARY KEY,
  user_id     INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  group_id    INTEGER NOT NULL REFERENCES paper_groups (id) ON DELETE CASCADE,
  file_key    TEXT NOT NULL UNIQUE,      -- random; the stored file is <user folder>/<file_key>.pdf
  filename    TEXT NOT NULL,             -- the name shown in the library, never a path
  title       TEXT,
  title_zh    TEXT,
  authors     TEXT,                      -- one author per line, in order
  year        INTEGER,
  journal     TEXT,
  doi         TEXT,
  source      TEXT,
  page_count  INTEGER NOT NULL DEFAULT 0,
  size        INTEGER NOT NULL,          -- bytes
  is_favorite INTEGER NOT NULL DEFAULT 0 CHECK (is_favorite IN (0, 1)),
  created_at  INTEGER NOT NULL
);
CREATE INDEX papers_by_group ON papers (group_id, id);
CREATE INDEX papers_by_user ON papers (user_id, is_favorite, id);
