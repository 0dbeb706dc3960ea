-- The announcement the interface shows (notice, maintenance banner, maintenance screen) and the
-- website's page-view counters.

-- One row per audience: 'all' is the general announcement; 'desktop' and 'web' replace it for that
-- client when present. No row at all means nothing is announced. Times are seconds since the epoch.
CREATE TABLE announcements (
  client           TEXT PRIMARY KEY NOT NULL CHECK (client IN ('all', 'desktop', 'web')),
  enabled          INTEGER NOT NULL CHECK (enabled IN (0, 1)),
  text             TEXT NOT NULL,
  maintenance      INTEGER NOT NULL CHECK (maintenance IN (0, 1)),
  full_maintenance INTEGER NOT NULL CHECK (full_maintenance IN (0, 1)),
  updated_at       INTEGER NOT NULL
);

-- Views per UTC day and page path. Only counts: nothing about the visitor (address, agent, account)
-- is kept.
CREATE TABLE page_views (
  day   TEXT NOT NULL,  -- 'YYYY-MM-DD', UTC
  path  TEXT NOT NULL,
  views INTEGER NOT NULL CHECK (views > 0),
  PRIMARY KEY (day, path)
) WITHOUT ROWID;
