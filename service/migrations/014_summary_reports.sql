-- Reports of AI summaries as unsafe or wrong: one per user and summary.
CREATE TABLE summary_reports (
  id          INTEGER PRIMARY KEY,
  summary_id  INTEGER NOT NULL REFERENCES summaries (id) ON DELETE CASCADE,
  user_id     INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  reason      TEXT NOT NULL CHECK (reason IN ('sexual', 'violence', 'hate', 'misinformation', 'privacy', 'other')),
  details     TEXT NOT NULL DEFAULT '',
  created_at  INTEGER NOT NULL,
  UNIQUE (summary_id, user_id)
);
