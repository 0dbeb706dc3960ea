-- A full-text index over the fields of the paper records (not the papers' text), for the library
-- search of the Word task pane. The trigram tokenizer matches any run of three or more characters,
-- which serves Chinese titles and names as well as Latin words; shorter terms are matched with LIKE.
-- The index holds no text of its own: it reads the papers table and triggers keep it in step.
CREATE VIRTUAL TABLE paper_search USING fts5(
  title, title_zh, authors, journal, doi, filename,
  content = 'papers', content_rowid = 'id', tokenize = 'trigram'
);

CREATE TRIGGER paper_search_insert AFTER INSERT ON papers BEGIN
  INSERT INTO paper_search (rowid, title, title_zh, authors, journal, doi, filename)
  VALUES (new.id, new.title, new.title_zh, new.authors, new.journal, new.doi, new.filename);
END;

CREATE TRIGGER paper_search_delete AFTER DELETE ON papers BEGIN
  INSERT INTO paper_search (paper_search, rowid, title, title_zh, authors, journal, doi, filename)
  VALUES ('delete', old.id, old.title, old.title_zh, old.authors, old.journal, old.doi, old.filename);
END;

CREATE TRIGGER paper_search_update AFTER UPDATE OF title, title_zh, authors, journal, doi, filename ON papers
BEGIN
  INSERT INTO paper_search (paper_search, rowid, title, title_zh, authors, journal, doi, filename)
  VALUES ('delete', old.id, old.title, old.title_zh, old.authors, old.journal, old.doi, old.filename);
  INSERT INTO paper_search (rowid, title, title_zh, authors, journal, doi, filename)
  VALUES (new.id, new.title, new.title_zh, new.authors, new.journal, new.doi, new.filename);
END;

INSERT INTO paper_search (paper_search) VALUES ('rebuild');
