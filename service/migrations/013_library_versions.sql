-- A version of each user's library lists, moved on by every change a paper list shows: papers added,
-- changed or deleted, groups added, changed or deleted, summaries written or deleted. Lists are
-- answered with it as their ETag, so a client that already holds the current list gets 304.
--
-- Triggers keep it, so no writer can forget it. A user's first version is the time the row was made
-- in milliseconds, so a new database does not hand out the versions an older one did.
CREATE TABLE library_versions (
  user_id  INTEGER PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
  version  INTEGER NOT NULL
);
INSERT INTO library_versions (user_id, version)
  SELECT id, CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER) FROM users;

CREATE TRIGGER users_library_version AFTER INSERT ON users BEGIN
  INSERT INTO library_versions (user_id, version)
    VALUES (NEW.id, CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER));
END;

CREATE TRIGGER papers_version_insert AFTER INSERT ON papers BEGIN
  UPDATE library_versions SET version = version + 1 WHERE user_id = NEW.user_id;
END;
CREATE TRIGGER papers_version_update AFTER UPDATE ON papers BEGIN
  UPDATE library_versions SET version = version + 1 WHERE user_id IN (OLD.user_id, NEW.user_id);
END;
CREATE TRIGGER papers_version_delete AFTER DELETE ON papers BEGIN
  UPDATE library_versions SET version = version + 1 WHERE user_id = OLD.user_id;
END;

CREATE TRIGGER groups_version_insert AFTER INSERT ON paper_groups BEGIN
  UPDATE library_versions SET version = version + 1 WHERE user_id = NEW.user_id;
END;
CREATE TRIGGER groups_version_update AFTER UPDATE ON paper_groups BEGIN
  UPDATE library_versions SET version = version + 1 WHERE user_id IN (OLD.user_id, NEW.user_id);
END;
CREATE TRIGGER groups_version_delete AFTER DELETE ON paper_groups BEGIN
  UPDATE library_versions SET version = version + 1 WHERE user_id = OLD.user_id;
END;

CREATE TRIGGER summaries_version_insert AFTER INSERT ON summaries BEGIN
  UPDATE library_versions SET version = version + 1 WHERE user_id = NEW.user_id;
END;
CREATE TRIGGER summaries_version_delete AFTER DELETE ON summaries BEGIN
  UPDATE library_versions SET version = version + 1 WHERE user_id = OLD.user_id;
END;
