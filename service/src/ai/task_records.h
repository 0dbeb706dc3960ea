// The records of AI tasks: one row per run from its start to its end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "db/database.h"
#include "http/problem.h"
#include "tasks/task_runner.h"

namespace vmr::service::ai {

enum class TaskState { completed, failed, cancelled };

vmr::Result<std::int64_t> create_task(db::Database& database, std::int64_t user_id, const std::string& kind,
                                      std::optional<std::int64_t> paper_id, const std::string& model,
                                      std::int64_t now);
// Ends a running task; a task that already ended is left as it is.
vmr::Status end_task(db::Database& database, std::int64_t task_id, TaskState state, std::int64_t tokens_used,
                     const std::string& error, std::int64_t now);
// What the client is told when the task runner would not take a task (429, or 503 while stopping).
http::Problem busy_problem(tasks::Refusal reason);

// Marks every task still running as interrupted: at start-up these belong to a process that stopped.
vmr::Result<int> interrupt_running_tasks(db::Database& database, std::int64_t now);

}  // namespace vmr::service::ai
