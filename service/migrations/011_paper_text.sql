-- The text of each paper, page by page, as passages in a full-text index, for the AI engine's
-- evidence retrieval and extractive summaries.

-- Whether a paper's text was read: 'ready', or 'no_text' (encrypted, image-only or unreadable PDFs).
CREATE TABLE paper_texts (
  paper_id    INTEGER PRIMARY KEY REFERENCES papers (id) ON DELETE CASCADE,
  state       TEXT NOT NULL CHECK (state IN ('ready', 'no_text')),
  page_count  INTEGER NOT NULL,
  indexed_at  INTEGER NOT NULL
);

-- One row per passage; rowid = paper id * 2^20 + passage number, so that one paper's passages are a
-- rowid range. `terms` is the passage with CJK characters spaced apart (indexed); `body` is the
-- exact text quoted back.
CREATE VIRTUAL TABLE paper_passages USING fts5 (
  terms, page UNINDEXED, body UNINDEXED, tokenize = 'porter unicode61 remove_diacritics 2'
);

CREATE TRIGGER paper_passages_of_deleted_paper AFTER DELETE ON papers BEGIN
  DELETE FROM paper_passages WHERE rowid BETWEEN old.id * 1048576 AND old.id * 1048576 + 1048575;
END;
