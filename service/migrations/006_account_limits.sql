-- Daily caps on e-mail codes, and the grace window of refresh-token renewal.

-- One row per code sent ('send') and per registration or reset tried ('check'), kept a day, so that
-- both can be capped per address and per client address.
CREATE TABLE code_requests (
  id         INTEGER PRIMARY KEY,
  action     TEXT NOT NULL CHECK (action IN ('send', 'check')),
  email      TEXT NOT NULL,
  client_ip  TEXT NOT NULL,
  at         INTEGER NOT NULL
);
CREATE INDEX code_requests_by_address ON code_requests (action, email, at);
CREATE INDEX code_requests_by_client ON code_requests (action, client_ip, at);

-- The pair a refresh token was exchanged for, sealed with a key that only the exchanged token
-- yields: presented again within the grace window, it opens to the same pair. Cleared once the
-- window has passed.
ALTER TABLE refresh_tokens ADD COLUMN successor_sealed TEXT;
