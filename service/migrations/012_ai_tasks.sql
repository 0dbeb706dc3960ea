-- AI tasks (one row per run, whatever its kind) and the summaries they produce.

-- A task still 'running' when the service starts belonged to a process that stopped: it is marked
-- 'interrupted' at start-up (its allowance hold is refunded at the same time).
CREATE TABLE ai_tasks (
  id           INTEGER PRIMARY KEY,
  user_id      INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  kind         TEXT NOT NULL,
  paper_id     INTEGER,
  model        TEXT NOT NULL,
  state        TEXT NOT NULL DEFAULT 'running'
               CHECK (state IN ('running', 'completed', 'failed', 'cancelled', 'interrupted')),
  tokens_used  INTEGER NOT NULL DEFAULT 0,
  error        TEXT NOT NULL DEFAULT '',
  created_at   INTEGER NOT NULL,
  ended_at     INTEGER
);
CREATE INDEX ai_tasks_running ON ai_tasks (state) WHERE state = 'running';

CREATE TABLE summaries (
  id             INTEGER PRIMARY KEY,
  user_id        INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  paper_id       INTEGER NOT NULL REFERENCES papers (id) ON DELETE CASCADE,
  summary_type   TEXT NOT NULL,
  summary_title  TEXT NOT NULL,
  content        TEXT NOT NULL,
  model          TEXT NOT NULL,
  created_at     INTEGER NOT NULL
);
CREATE INDEX summaries_by_paper ON summaries (paper_id, id);
CREATE INDEX summaries_by_user ON summaries (user_id, id);
