-- Accounts, their sign-in sessions, e-mail codes and failed sign-ins.
-- Times are whole seconds since the Unix epoch. Tokens and codes are stored only as keyed hashes
-- (64 hex digits); the key lives beside the database, never in it.

CREATE TABLE users (
  id                  INTEGER PRIMARY KEY,
  email               TEXT NOT NULL UNIQUE,          -- trimmed, ASCII letters in lower case
  password_hash       TEXT NOT NULL,                 -- argon2id, libsodium string form
  full_name           TEXT NOT NULL DEFAULT '',
  role                TEXT NOT NULL DEFAULT 'user' CHECK (role IN ('user', 'admin')),
  avatar_kind         TEXT NOT NULL DEFAULT 'default' CHECK (avatar_kind IN ('default', 'preset', 'upload')),
  avatar_key          TEXT NOT NULL DEFAULT '',
  preferred_model     TEXT NOT NULL DEFAULT '',
  created_at          INTEGER NOT NULL,
  password_changed_at INTEGER NOT NULL
);

-- One sign-in: every refresh token rotated from the same login belongs to one family, and so do the
-- access tokens issued with them. Revoking the family ends the whole sign-in.
CREATE TABLE token_families (
  id             INTEGER PRIMARY KEY,
  user_id        INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  client         TEXT NOT NULL CHECK (client IN ('desktop', 'web', 'word-addin')),
  created_at     INTEGER NOT NULL,
  revoked_at     INTEGER,
  revoked_reason TEXT
);
CREATE INDEX token_families_by_user ON token_families (user_id);

-- A rotated token stays until it expires, so that presenting it again is recognised as reuse.
CREATE TABLE refresh_tokens (
  id         INTEGER PRIMARY KEY,
  family_id  INTEGER NOT NULL REFERENCES token_families (id) ON DELETE CASCADE,
  token_hash TEXT NOT NULL UNIQUE,
  issued_at  INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  rotated_at INTEGER
);
CREATE INDEX refresh_tokens_by_family ON refresh_tokens (family_id);
CREATE INDEX refresh_tokens_by_expiry ON refresh_tokens (expires_at);

CREATE TABLE access_tokens (
  token_hash TEXT PRIMARY KEY NOT NULL,
  family_id  INTEGER NOT NULL REFERENCES token_families (id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL
);
CREATE INDEX access_tokens_by_family ON access_tokens (family_id);
CREATE INDEX access_tokens_by_expiry ON access_tokens (expires_at);

-- Only the latest code of an address and purpose counts; sending a new one voids the older ones.
CREATE TABLE email_codes (
  id         INTEGER PRIMARY KEY,
  email      TEXT NOT NULL,
  purpose    TEXT NOT NULL CHECK (purpose IN ('register', 'reset_password')),
  code_hash  TEXT NOT NULL,
  sent_at    INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts   INTEGER NOT NULL DEFAULT 0,
  used_at    INTEGER
);
CREATE INDEX email_codes_by_address ON email_codes (email, sent_at);

-- Failed sign-ins, by address and by client address, for slowing down password guessing.
CREATE TABLE login_failures (
  id        INTEGER PRIMARY KEY,
  email     TEXT NOT NULL,
  client_ip TEXT NOT NULL,
  failed_at INTEGER NOT NULL
);
CREATE INDEX login_failures_by_address ON login_failures (email, failed_at);
CREATE INDEX login_failures_by_client ON login_failures (client_ip, failed_at);
