-- Membership plans, each user's plan, and the metered AI allowance with its ledger.
-- Times are whole seconds since the Unix epoch. Allowance units are model tokens.

-- A plan's rights are data: operators change them with --plan or the admin endpoint.
CREATE TABLE membership_plans (
  code                 TEXT PRIMARY KEY,
  name                 TEXT NOT NULL,
  sort_order           INTEGER NOT NULL,
  month_price_fen      INTEGER NOT NULL,
  year_price_fen       INTEGER NOT NULL,
  purchasable          INTEGER NOT NULL,
  weekly_token_quota   INTEGER,                       -- NULL: not configured, no AI allowance
  quota_period         TEXT NOT NULL DEFAULT 'week' CHECK (quota_period IN ('week', 'month')),
  storage_limit_bytes  INTEGER NOT NULL,
  review_word_limit    INTEGER NOT NULL,
  paper_chat_limit     INTEGER,                       -- NULL: unlimited
  word_ai_enabled      INTEGER NOT NULL,
  queue_priority       TEXT NOT NULL CHECK (queue_priority IN ('standard', 'priority'))
);
INSERT INTO membership_plans VALUES
  ('free', 'Free', 1, 0, 0, 0, 200000, 'week', 1073741824, 5000, 20, 0, 'standard'),
  ('plus', 'Pro', 2, 3900, 39000, 1, 1000000, 'week', 10737418240, 20000, 100, 1, 'priority'),
  ('pro', 'Max', 3, 9900, 99000, 1, 3000000, 'week', 53687091200, 50000, NULL, 1, 'priority');

-- A user without a row is on the free plan.
CREATE TABLE memberships (
  user_id           INTEGER PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  plan_code         TEXT NOT NULL REFERENCES membership_plans (code),
  billing_interval  TEXT NOT NULL DEFAULT 'month' CHECK (billing_interval IN ('month', 'year')),
  starts_at         INTEGER,
  ends_at           INTEGER
);

-- One allowance cycle of one user: what it granted, what finished tasks used, what running tasks hold.
-- used_units + frozen_units never exceeds granted_units.
CREATE TABLE allowance_cycles (
  id             INTEGER PRIMARY KEY,
  user_id        INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  starts_at      INTEGER NOT NULL,
  ends_at        INTEGER NOT NULL,
  granted_units  INTEGER NOT NULL,
  used_units     INTEGER NOT NULL DEFAULT 0,
  frozen_units   INTEGER NOT NULL DEFAULT 0,
  UNIQUE (user_id, starts_at)
);

-- Units held for one AI task from its start until it is settled or refunded.
CREATE TABLE allowance_holds (
  id          INTEGER PRIMARY KEY,
  user_id     INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  cycle_id    INTEGER REFERENCES allowance_cycles (id) ON DELETE CASCADE,  -- NULL: unlimited account
  task_id     TEXT NOT NULL,
  units       INTEGER NOT NULL,
  state       TEXT NOT NULL DEFAULT 'held' CHECK (state IN ('held', 'settled', 'refunded')),
  created_at  INTEGER NOT NULL
);
CREATE INDEX allowance_holds_held ON allowance_holds (state) WHERE state = 'held';

CREATE TABLE membership_ledger (
  id                   INTEGER PRIMARY KEY,
  user_id              INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  created_at           INTEGER NOT NULL,
  kind                 TEXT NOT NULL,
  cycle_id             INTEGER,
  units_delta          INTEGER NOT NULL DEFAULT 0,
  frozen_delta_units   INTEGER NOT NULL DEFAULT 0,
  cycle_granted_units  INTEGER,
  task_id              TEXT,
  order_id             TEXT,
  admin_user_id        INTEGER,
  reason               TEXT NOT NULL DEFAULT ''
);
CREATE INDEX membership_ledger_by_user ON membership_ledger (user_id, id);
