-- Paper chat: conversations about one paper, and their questions and answers.

-- AUTOINCREMENT: the id of a deleted conversation (or message) never comes back, so a client still
-- holding it can never reach another one.
CREATE TABLE chat_conversations (
  id          INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id     INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  paper_id    INTEGER NOT NULL REFERENCES papers (id) ON DELETE CASCADE,
  title       TEXT NOT NULL DEFAULT '',
  created_at  INTEGER NOT NULL,
  updated_at  INTEGER NOT NULL
);
CREATE INDEX chat_conversations_by_paper ON chat_conversations (user_id, paper_id, updated_at);

-- A question and its answer share request_id. An answer is 'pending' while it is produced; one still
-- 'pending' when the service starts belonged to a process that stopped and becomes 'error'.
-- citations, suggestions and selection are JSON texts.
CREATE TABLE chat_messages (
  id               INTEGER PRIMARY KEY AUTOINCREMENT,
  conversation_id  INTEGER NOT NULL REFERENCES chat_conversations (id) ON DELETE CASCADE,
  role             TEXT NOT NULL CHECK (role IN ('user', 'assistant')),
  content          TEXT NOT NULL DEFAULT '',
  status           TEXT NOT NULL CHECK (status IN ('complete', 'pending', 'stopped', 'error', 'refused')),
  citations        TEXT NOT NULL DEFAULT '[]',
  suggestions      TEXT NOT NULL DEFAULT '[]',
  selection        TEXT,
  request_id       TEXT NOT NULL,
  task_id          INTEGER,
  created_at       INTEGER NOT NULL
);
CREATE UNIQUE INDEX chat_messages_by_request ON chat_messages (request_id, role);
CREATE INDEX chat_messages_by_conversation ON chat_messages (conversation_id, id);
CREATE INDEX chat_messages_pending ON chat_messages (status) WHERE status = 'pending';
