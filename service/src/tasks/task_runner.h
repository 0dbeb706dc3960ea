// Long work (AI runs, batch jobs) on a bounded set of threads apart from the HTTP threads.
//
// Limits: `workers` tasks run at once in all; one user never has more than `per_user_running` of them
// running (the rest of that user's tasks wait while other users' tasks go ahead), nor more than
// `per_user_pending` queued and running together; at most `max_queued` wait in all. A submission over
// a limit is refused as a value and never runs. Waiting tasks start by priority (higher first), then
// in the order they came.
//
// The runner only executes: every feature keeps its own records of its tasks and, at start-up, marks
// the ones a previous process left running as interrupted. Each task's owner is told exactly once how
// it ended, through `on_end`, which runs on a worker thread (or, for a task cancelled before it started
// or dropped at shutdown, on the thread that cancelled or stopped the runner), never under the
// runner's lock. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "tasks/cancel_token.h"

namespace vmr::service::tasks {

using TaskId = std::uint64_t;

struct RunnerLimits {
  std::size_t workers = 2;
  std::size_t per_user_running = 1;
  std::size_t per_user_pending = 8;
  std::size_t max_queued = 64;
};

enum class Ending {
  finished,   // the work returned without being cancelled
  cancelled,  // cancel() was called, before the work started or while it ran
  failed,     // the work threw; `error` holds its text (for the log, not for users)
  abandoned,  // the runner stopped before the work could start
};

struct TaskEnd {
  TaskId id = 0;
  Ending ending = Ending::finished;
  std::string error;
};

struct TaskRequest {
  std::int64_t user_id = 0;
  int priority = 0;
  // Must poll the token at least every second or so, and return soon once it is cancelled.
  std::function<void(const CancelToken&)> work;
  std::function<void(const TaskEnd&)> on_end;  // may be empty
};

enum class Refusal {
  runner_full,  // max_queued tasks already wait
  user_busy,    // the user already has per_user_pending tasks
  stopping,     // the runner is shutting down
};

struct Refused {
  Refusal reason = Refusal::runner_full;
};

// The id of the accepted task, or why it was refused.
using Submission = std::variant<TaskId, Refused>;

class TaskRunner {
 public:
  explicit TaskRunner(RunnerLimits limits);
  // Stops as shutdown() with no grace.
  ~TaskRunner();
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  Submission submit(TaskRequest request);
  // Cancels a waiting or running task. False when the id is unknown or the task already ended.
  bool cancel(TaskId id);
  // Stops taking tasks, drops the waiting ones (abandoned), cancels the running ones and waits up to
  // `grace` for them to return, then for every thread. True when every running task returned in time.
  bool shutdown(std::chrono::milliseconds grace);

  std::size_t running() const;
  std::size_t queued() const;

 private:
  struct Entry {
    TaskId id = 0;
    TaskRequest request;
    CancelSource cancel;
  };

  void work();
  // The first waiting task whose user may start one more, or queue_.end(). Under mutex_.
  std::deque<Entry>::iterator next_startable();
  std::size_t user_pending(std::int64_t user_id) const;  // under mutex_
  static void tell_owner(const TaskRequest& request, TaskEnd end);

  RunnerLimits limits_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Entry> queue_;
  std::map<TaskId, CancelSource> running_;
  std::map<std::int64_t, std::size_t> running_per_user_;
  TaskId next_id_ = 1;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vmr::service::tasks
