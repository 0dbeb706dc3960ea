-- Public shares of papers. The link's secret, the one-time launch codes and the session tokens are
-- kept only as keyed hashes; the public id is not a secret. An annotated share reads a copy of the
-- PDF frozen when the share was made (file_key under <data dir>/shares/). A share goes with its
-- paper. Times are whole seconds since the Unix epoch.

CREATE TABLE paper_shares (
  id          INTEGER PRIMARY KEY,
  user_id     INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  paper_id    INTEGER NOT NULL REFERENCES papers (id) ON DELETE CASCADE,
  public_id   TEXT NOT NULL UNIQUE,
  secret_hash TEXT NOT NULL,
  variant     TEXT NOT NULL CHECK (variant IN ('original', 'annotated')),
  file_key    TEXT,
  created_at  INTEGER NOT NULL,
  expires_at  INTEGER NOT NULL,
  revoked_at  INTEGER
);
CREATE INDEX paper_shares_by_paper ON paper_shares (user_id, paper_id, id);

CREATE TABLE share_launch_codes (
  code_hash  TEXT PRIMARY KEY,
  share_id   INTEGER NOT NULL REFERENCES paper_shares (id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL
);
CREATE INDEX share_launch_codes_by_share ON share_launch_codes (share_id);

CREATE TABLE share_sessions (
  token_hash TEXT PRIMARY KEY,
  share_id   INTEGER NOT NULL REFERENCES paper_shares (id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL
);
CREATE INDEX share_sessions_by_share ON share_sessions (share_id);
