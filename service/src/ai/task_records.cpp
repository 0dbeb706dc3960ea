/*
 * Keeps the database row of an AI task from its start to its end, and words the refusals for tasks
 * that cannot start. create_task leaves the state to the table, while the two closing updates
 * touch only rows still marked 'running', so a finished task is not overwritten.
 */
#include "ai/task_records.h"

#include <sqlite3.h>

#include "db/query.h"

namespace vmr::service::ai {

vmr::Result<std::int64_t> create_task(db::Database& database, std::int64_t user_id, const std::string& kind,
                                      std::optional<std::int64_t> paper_id, const std::string& model,
                                      std::int64_t now) {
  return database.with_connection([&](db::Connection& connection) -> vmr::Result<std::int64_t> {
    vmr::Result<db::Statement> insert = connection.prepare(
        "INSERT INTO ai_tasks (user_id, kind, paper_id, model, created_at) VALUES (?1, ?2, ?3, ?4, ?5)");
    if (!insert) return insert.error();
    insert.value().bind(1, user_id).bind(2, kind);
    // A task without a paper stores NULL, not 0, which would look like a paper id.
    if (paper_id) {
      insert.value().bind(3, *paper_id);
    } else {
      insert.value().bind(3, std::nullopt);
    }
    insert.value().bind(4, model).bind(5, now);
    if (vmr::Status run = insert.value().run(); !run) return run.error();
    return static_cast<std::int64_t>(sqlite3_last_insert_rowid(connection.handle()));
  });
}

vmr::Status end_task(db::Database& database, std::int64_t task_id, TaskState state, std::int64_t tokens_used,
                     const std::string& error, std::int64_t now) {
  const char* name = state == TaskState::completed ? "completed"
                     : state == TaskState::failed  ? "failed"
                                                   : "cancelled";
  // The first ending wins: a second call for the same task matches no row, changes nothing and
  // still returns success.
  return database.with_connection([&](db::Connection& connection) {
    return db::run_sql(connection,
                       "UPDATE ai_tasks SET state = ?2, tokens_used = ?3, error = ?4, ended_at = ?5 "
                       "WHERE id = ?1 AND state = 'running'",
                       task_id, name, tokens_used, error, now);
  });
}

// Closes the running rows of all users at once, so call it only while no task is live, or a live
// one could no longer record its end. With three such rows it returns 3.
vmr::Result<int> interrupt_running_tasks(db::Database& database, std::int64_t now) {
  return database.with_connection([&](db::Connection& connection) -> vmr::Result<int> {
    vmr::Status updated = db::run_sql(
        connection, "UPDATE ai_tasks SET state = 'interrupted', ended_at = ?1 WHERE state = 'running'", now);
    if (!updated) return updated.error();
    return sqlite3_changes(connection.handle());
  });
}

http::Problem busy_problem(tasks::Refusal reason) {
  // The first two cases pass with time and give 429; stopping leaves the switch and gets the 503
  // below.
  switch (reason) {
    case tasks::Refusal::user_busy:
      return http::Problem{429, "你已有 AI 任务在进行，请等待完成后再试", {}, false};
    case tasks::Refusal::runner_full:
      return http::Problem{429, "AI 任务排队已满，请稍后再试", {}, false};
    case tasks::Refusal::stopping:
      break;
  }
  return http::Problem{503, "服务正在停止，请稍后再试", {}, false};
}

}  // namespace vmr::service::ai
