-- The readers' marks on their papers: highlights, underlines, strike-throughs and notes, each on one
-- page of one paper, anchored by rectangles in page fractions. A paper's marks go with the paper
-- (and so with its group and its user). Times are whole seconds since the Unix epoch.

CREATE TABLE annotations (
  id         INTEGER PRIMARY KEY,
  user_id    INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  paper_id   INTEGER NOT NULL REFERENCES papers (id) ON DELETE CASCADE,
  page       INTEGER NOT NULL CHECK (page >= 1),
  kind       TEXT NOT NULL CHECK (kind IN ('highlight', 'underline', 'strikethrough', 'note')),
  color      TEXT NOT NULL,                -- "#RRGGBB"
  rects      TEXT NOT NULL,                -- JSON [{"x", "y", "w", "h"}, ...], fractions of the page, top-left origin
  text       TEXT NOT NULL DEFAULT '',     -- the marked text
  comment    TEXT,                         -- notes only
  created_at INTEGER NOT NULL
);
CREATE INDEX annotations_by_paper ON annotations (paper_id, page, id);
CREATE INDEX annotations_by_user ON annotations (user_id);
