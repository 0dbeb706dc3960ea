/*
 * Keeps paper-chat conversations and messages in SQLite and returns them as JSON. A question
 * enters through store_question, which writes two rows with one request id: the finished question
 * and an empty answer marked pending. That pending row is the shared state: while it stands,
 * store_question and remove_conversation refuse the conversation, until finish_answer or
 * interrupt_pending_answers gives the row a final status. Functions that check before they write
 * do both in one transaction, and database failures are passed up as results.
 */
#include "ai/chat_store.h"

#include <sqlite3.h>

#include "common/clock.h"
#include "db/query.h"
#include "db/transaction.h"

namespace vmr::service::ai {
namespace {

using nlohmann::json;

// message_item reads these columns by position, so a change of order or a new column in the middle
// must be matched there.
constexpr const char* kMessageColumns =
    "id, role, content, status, citations, suggestions, selection, request_id, created_at";
constexpr const char* kInterrupted = "服务已重启，这次回答未完成，请重试。";

// Expects the columns id, paper_id, title, created_at and updated_at in that order.
// create_conversation builds the same object by hand, so a new field belongs in both.
json conversation_item(const db::Statement& row) {
  return json{{"id", std::to_string(row.integer(0))},
              {"paper_id", row.integer(1)},
              {"title", row.text(2)},
              {"created_at", common::iso_utc(row.integer(3))},
              {"updated_at", common::iso_utc(row.integer(4))}};
}

// A JSON text of the store; what this module wrote, so only a damaged file gives `fallback`.
json parsed(const std::string& text, json fallback) {
  json value = json::parse(text, nullptr, false);
  return value.is_discarded() ? fallback : value;
}

// A list member of a stored answer as JSON text: a list, whatever the caller left it as.
std::string list_text(const json& value) { return value.is_array() ? value.dump() : "[]"; }

// A damaged list reads as an empty one and a damaged or NULL selection as null, so one bad column
// does not lose the whole message.
json message_item(const db::Statement& row) {
  return json{{"id", std::to_string(row.integer(0))},
              {"role", row.text(1)},
              {"content", row.text(2)},
              {"status", row.text(3)},
              {"citations", parsed(row.text(4), json::array())},
              {"suggestions", parsed(row.text(5), json::array())},
              {"selection", row.is_null(6) ? json(nullptr) : parsed(row.text(6), nullptr)},
              {"request_id", row.text(7)},
              {"created_at", common::iso_utc(row.integer(8))}};
}

// Gives an error when the query fails, an empty optional when no row has this id, user and paper
// together, otherwise the conversation. Callers use it as the ownership check before they touch
// messages, which are then looked up by conversation id alone.
vmr::Result<std::optional<json>> read_conversation(db::Connection& connection, const ConversationKey& key) {
  vmr::Result<db::Statement> query =
      db::prepare_bound(connection,
                        "SELECT id, paper_id, title, created_at, updated_at FROM chat_conversations "
                        "WHERE id = ?1 AND user_id = ?2 AND paper_id = ?3",
                        key.conversation_id, key.user_id, key.paper_id);
  if (!query) return query.error();
  vmr::Result<bool> row = query.value().step();
  if (!row) return row.error();
  if (!row.value()) return std::optional<json>{};
  return std::optional<json>{conversation_item(query.value())};
}

// Takes only the conversation id, so the caller must have checked ownership first. The step result
// itself is the answer: true when a row was found.
vmr::Result<bool> has_pending(db::Connection& connection, std::int64_t conversation_id) {
  vmr::Result<db::Statement> query = db::prepare_bound(
      connection, "SELECT 1 FROM chat_messages WHERE conversation_id = ?1 AND status = 'pending' LIMIT 1",
      conversation_id);
  if (!query) return query.error();
  return query.value().step();
}

// Looks across all conversations, not just the current one, so a request id can be used once in
// the whole store. A hit may be the question or its answer, since both carry the id.
vmr::Result<bool> request_used(db::Connection& connection, const std::string& request_id) {
  vmr::Result<db::Statement> query =
      db::prepare_bound(connection, "SELECT 1 FROM chat_messages WHERE request_id = ?1 LIMIT 1", request_id);
  if (!query) return query.error();
  return query.value().step();
}

// Writes one half of an exchange. Only the user row gets the question's text and selection; the
// assistant row starts with empty content and no selection. Both get the same request id and task
// id.
vmr::Result<std::int64_t> insert_message(db::Connection& connection, const NewQuestion& question,
                                         const char* role, const char* status, std::int64_t now) {
  const bool user = std::string_view(role) == "user";
  std::optional<std::string> selection;
  if (user && question.selection) selection = question.selection->dump();
  vmr::Status inserted = db::run_sql(
      connection,
      "INSERT INTO chat_messages (conversation_id, role, content, status, selection, request_id, task_id, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      question.key.conversation_id, role, user ? question.content : std::string(), status, selection,
      question.request_id, question.task_id, now);
  if (!inserted) return inserted.error();
  // This is the connection's latest insert, so it must be read before another insert runs on that
  // connection.
  return static_cast<std::int64_t>(sqlite3_last_insert_rowid(connection.handle()));
}

}  // namespace

vmr::Result<json> create_conversation(db::Database& database, std::int64_t user_id, std::int64_t paper_id,
                                      const std::string& title, std::int64_t now) {
  return database.with_connection([&](db::Connection& connection) -> vmr::Result<json> {
    vmr::Status inserted =
        db::run_sql(connection,
                    "INSERT INTO chat_conversations (user_id, paper_id, title, created_at, "
                    "updated_at) VALUES (?1, ?2, ?3, ?4, ?4)",
                    user_id, paper_id, title, now);
    if (!inserted) return inserted.error();
    const auto id = static_cast<std::int64_t>(sqlite3_last_insert_rowid(connection.handle()));
    return json{{"id", std::to_string(id)},
                {"paper_id", paper_id},
                {"title", title},
                {"created_at", common::iso_utc(now)},
                {"updated_at", common::iso_utc(now)}};
  });
}

vmr::Result<json> list_conversations(db::Database& database, std::int64_t user_id, std::int64_t paper_id) {
  return database.with_connection([&](db::Connection& connection) -> vmr::Result<json> {
    // The id breaks ties between conversations touched at the same time, the higher id first.
    auto rows = db::read_rows(
        db::prepare_bound(connection,
                          "SELECT id, paper_id, title, created_at, updated_at FROM chat_conversations "
                          "WHERE user_id = ?1 AND paper_id = ?2 ORDER BY updated_at DESC, id DESC",
                          user_id, paper_id),
        conversation_item);
    if (!rows) return rows.error();
    json list = json::array();
    for (json& item : rows.value()) list.push_back(std::move(item));
    return list;
  });
}

vmr::Result<std::optional<json>> conversation_detail(db::Database& database, const ConversationKey& key) {
  return database.with_connection([&](db::Connection& connection) -> vmr::Result<std::optional<json>> {
    vmr::Result<std::optional<json>> conversation = read_conversation(connection, key);
    // An error and a missing conversation both leave here unchanged, so messages are read only for
    // a conversation that passed the ownership check.
    if (!conversation || !conversation.value()) return conversation;
    // Ordered by id because a question and its answer share one created_at; the question is
    // inserted first and so comes first.
    auto rows =
        db::read_rows(db::prepare_bound(connection,
                                        std::string("SELECT ") + kMessageColumns +
                                            " FROM chat_messages WHERE conversation_id = ?1 ORDER BY id",
                                        key.conversation_id),
                      message_item);
    if (!rows) return rows.error();
    json messages = json::array();
    for (json& item : rows.value()) messages.push_back(std::move(item));
    return std::optional<json>{
        json{{"conversation", std::move(*conversation.value())}, {"messages", messages}}};
  });
}

vmr::Result<Removal> remove_conversation(db::Database& database, const ConversationKey& key) {
  return database.with_connection([&](db::Connection& connection) -> vmr::Result<Removal> {
    // The lookup, the pending check and the delete share this transaction, so the delete acts on
    // the state that was checked.
    vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
    if (!transaction) return transaction.error();
    vmr::Result<std::optional<json>> conversation = read_conversation(connection, key);
    if (!conversation) return conversation.error();
    if (!conversation.value()) return Removal::not_found;
    vmr::Result<bool> answering = has_pending(connection, key.conversation_id);
    if (!answering) return answering.error();
    if (answering.value()) return Removal::answering;
    vmr::Status removed =
        db::run_sql(connection, "DELETE FROM chat_conversations WHERE id = ?1", key.conversation_id);
    if (!removed) return removed.error();
    if (vmr::Status committed = transaction.value().commit(); !committed) return committed.error();
    return Removal::removed;
  });
}

vmr::Result<Asked> store_question(db::Database& database, const NewQuestion& question, std::int64_t now) {
  return database.with_connection([&](db::Connection& connection) -> vmr::Result<Asked> {
    // Both inserts and the new updated_at are committed together; every refusal or error returns
    // before commit().
    vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
    if (!transaction) return transaction.error();
    vmr::Result<std::optional<json>> conversation = read_conversation(connection, question.key);
    if (!conversation) return conversation.error();
    if (!conversation.value()) return Asked{Asking::not_found};
    // Tested before the pending check, so a request sent twice while its answer is still running
    // gives `duplicate`, not `answering`. find_answer can then look up the first one.
    vmr::Result<bool> used = request_used(connection, question.request_id);
    if (!used) return used.error();
    if (used.value()) return Asked{Asking::duplicate};
    vmr::Result<bool> answering = has_pending(connection, question.key.conversation_id);
    if (!answering) return answering.error();
    if (answering.value()) return Asked{Asking::answering};
    if (auto asked = insert_message(connection, question, "user", "complete", now); !asked)
      return asked.error();
    // From here on has_pending is true for the conversation. This id, not the question's, is the
    // one finish_answer needs.
    vmr::Result<std::int64_t> answer = insert_message(connection, question, "assistant", "pending", now);
    if (!answer) return answer.error();
    vmr::Status touched =
        db::run_sql(connection, "UPDATE chat_conversations SET updated_at = ?1 WHERE id = ?2", now,
                    question.key.conversation_id);
    if (!touched) return touched.error();
    if (vmr::Status committed = transaction.value().commit(); !committed) return committed.error();
    return Asked{Asking::stored, answer.value()};
  });
}

// The first ending wins. If `stopped` was stored and `complete` arrives later, the update matches
// no row, updated_at stays as it was, and the message returned is the stopped one.
vmr::Result<json> finish_answer(db::Database& database, std::int64_t answer_id, const FinalAnswer& answer,
                                std::int64_t now) {
  return database.with_connection([&](db::Connection& connection) -> vmr::Result<json> {
    vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
    if (!transaction) return transaction.error();
    vmr::Status updated = db::run_sql(connection,
                                      "UPDATE chat_messages SET status = ?1, content = ?2, citations = ?3, "
                                      "suggestions = ?4 WHERE id = ?5 AND status = 'pending'",
                                      answer.status, answer.content, list_text(answer.citations),
                                      list_text(answer.suggestions), answer_id);
    if (!updated) return updated.error();
    // sqlite3_changes counts the rows of the latest write on this connection, so it has to be read
    // before the update below. Zero means the answer had already ended or its row is gone.
    if (sqlite3_changes(connection.handle()) > 0) {
      vmr::Status touched = db::run_sql(connection,
                                        "UPDATE chat_conversations SET updated_at = ?1 WHERE id = "
                                        "(SELECT conversation_id FROM chat_messages WHERE id = ?2)",
                                        now, answer_id);
      if (!touched) return touched.error();
    }
    vmr::Result<db::Statement> query = db::prepare_bound(
        connection, std::string("SELECT ") + kMessageColumns + " FROM chat_messages WHERE id = ?1",
        answer_id);
    if (!query) return query.error();
    vmr::Result<bool> row = query.value().step();
    if (!row) return row.error();
    // A conversation deleted meanwhile (with its paper) leaves nothing to show but the answer itself.
    json message = row.value() ? message_item(query.value())
                               : json{{"id", std::to_string(answer_id)},
                                      {"role", "assistant"},
                                      {"content", answer.content},
                                      {"status", answer.status},
                                      {"citations", json::parse(list_text(answer.citations))},
                                      {"suggestions", json::parse(list_text(answer.suggestions))},
                                      {"selection", nullptr},
                                      {"request_id", ""},
                                      {"created_at", common::iso_utc(now)}};
    // The JSON is complete by now, but a failed commit returns the error, not a message that was
    // never stored.
    if (vmr::Status committed = transaction.value().commit(); !committed) return committed.error();
    return message;
  });
}

// The question and the answer share the request id, hence the role filter. The join ties the row
// to the conversation, user and paper; if any of them differs the result is empty, the same as for
// an unknown request id.
vmr::Result<std::optional<AnswerRef>> find_answer(db::Database& database, const ConversationKey& key,
                                                  const std::string& request_id) {
  return database.with_connection([&](db::Connection& connection) -> vmr::Result<std::optional<AnswerRef>> {
    vmr::Result<db::Statement> query = db::prepare_bound(
        connection,
        "SELECT m.id, m.status FROM chat_messages m JOIN chat_conversations c ON c.id = m.conversation_id "
        "WHERE m.request_id = ?1 AND m.role = 'assistant' AND c.id = ?2 AND c.user_id = ?3 "
        "AND c.paper_id = ?4",
        request_id, key.conversation_id, key.user_id, key.paper_id);
    if (!query) return query.error();
    vmr::Result<bool> row = query.value().step();
    if (!row) return row.error();
    if (!row.value()) return std::optional<AnswerRef>{};
    return std::optional<AnswerRef>{AnswerRef{query.value().integer(0), query.value().text(1) == "pending"}};
  });
}

// Counts rows of ai_tasks, not messages, and only running or completed ones: with three completed,
// one running and two in other states the result is 4.
vmr::Result<std::int64_t> questions_asked(db::Database& database, std::int64_t user_id,
                                          std::int64_t paper_id) {
  return database.with_connection([&](db::Connection& connection) -> vmr::Result<std::int64_t> {
    vmr::Result<db::Statement> query = db::prepare_bound(
        connection,
        "SELECT COUNT(*) FROM ai_tasks WHERE user_id = ?1 AND paper_id = ?2 AND kind = 'paper_chat' "
        "AND state IN ('running', 'completed')",
        user_id, paper_id);
    if (!query) return query.error();
    vmr::Result<bool> row = query.value().step();
    if (!row) return row.error();
    // COUNT(*) yields one row even when nothing matches, so the step is checked only for an error,
    // and no questions gives 0.
    return query.value().integer(0);
  });
}

// Makes no distinction between old and current runs, so it must finish before new questions are
// accepted; otherwise it would end live answers too. A late finish_answer for such a row changes
// nothing. updated_at is left alone, so the list order stays.
vmr::Result<int> interrupt_pending_answers(db::Database& database) {
  return database.with_connection([&](db::Connection& connection) -> vmr::Result<int> {
    vmr::Status updated = db::run_sql(
        connection, "UPDATE chat_messages SET status = 'error', content = ?1 WHERE status = 'pending'",
        kInterrupted);
    if (!updated) return updated.error();
    return sqlite3_changes(connection.handle());
  });
}

}  // namespace vmr::service::ai
