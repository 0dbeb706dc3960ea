/*
 * Runs submitted tasks on a fixed set of threads that share one queue, one mutex and one condition
 * variable. submit() places an entry by priority; a worker takes the first entry whose user has a
 * free slot, records it as running, runs it unlocked and then gives the slot back. cancel() and
 * shutdown() reach a running task only through its CancelSource, while waiting entries are taken
 * out of the queue. Owners' callbacks are called with the mutex released.
 */
#include "tasks/task_runner.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace vmr::service::tasks {

TaskRunner::TaskRunner(RunnerLimits limits) : limits_(limits) {
  // With zero workers, or zero slots per user, no queued task could ever start, so both limits are
  // raised to at least 1.
  limits_.workers = std::max<std::size_t>(limits_.workers, 1);
  limits_.per_user_running = std::max<std::size_t>(limits_.per_user_running, 1);
  threads_.reserve(limits_.workers);
  // A thread may enter work() before the constructor ends. threads_ is declared last, so the
  // members it uses are already built.
  for (std::size_t i = 0; i < limits_.workers; ++i) threads_.emplace_back([this] { work(); });
}

TaskRunner::~TaskRunner() { shutdown(std::chrono::milliseconds(0)); }

Submission TaskRunner::submit(TaskRequest request) {
  TaskId id = 0;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return Refused{Refusal::stopping};
    // Running and waiting tasks count together: with a limit of 8, one running and seven waiting
    // refuse the next.
    if (user_pending(request.user_id) >= limits_.per_user_pending) return Refused{Refusal::user_busy};
    if (queue_.size() >= limits_.max_queued) return Refused{Refusal::runner_full};
    id = next_id_++;
    // Behind every waiting task of the same or higher priority, so equal priorities keep their order.
    auto at = std::find_if(queue_.begin(), queue_.end(),
                           [&](const Entry& waiting) { return waiting.request.priority < request.priority; });
    queue_.insert(at, Entry{id, std::move(request), CancelSource()});
  }
  // Workers and shutdown() wait on the same condition variable, so waking a single thread could
  // pick one that has nothing to do.
  changed_.notify_all();
  return id;
}

bool TaskRunner::cancel(TaskId id) {
  std::unique_lock lock(mutex_);
  if (auto found = running_.find(id); found != running_.end()) {
    // Only raises the flag. The worker reports the ending once the work returns, so true does not
    // mean that the task has stopped.
    found->second.cancel();
    return true;
  }
  auto waiting =
      std::find_if(queue_.begin(), queue_.end(), [id](const Entry& entry) { return entry.id == id; });
  if (waiting == queue_.end()) return false;
  Entry entry = std::move(*waiting);
  queue_.erase(waiting);
  lock.unlock();
  changed_.notify_all();
  tell_owner(entry.request, TaskEnd{id, Ending::cancelled, {}});
  return true;
}

bool TaskRunner::shutdown(std::chrono::milliseconds grace) {
  std::deque<Entry> dropped;
  bool idle = false;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    // Taken out under the lock, so no worker can start these entries, and reported below once the
    // lock is released.
    dropped.swap(queue_);
    for (auto& [id, source] : running_) source.cancel();
    changed_.notify_all();
    idle = changed_.wait_for(lock, grace, [this] { return running_.empty(); });
  }
  for (const Entry& entry : dropped) tell_owner(entry.request, TaskEnd{entry.id, Ending::abandoned, {}});
  // The joins have no time limit: `grace` decides the returned value, not how long the call takes.
  // The joinable() test lets the destructor call this again after an explicit shutdown.
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  return idle;
}

std::size_t TaskRunner::running() const {
  std::lock_guard lock(mutex_);
  return running_.size();
}

std::size_t TaskRunner::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

std::deque<TaskRunner::Entry>::iterator TaskRunner::next_startable() {
  return std::find_if(queue_.begin(), queue_.end(), [this](const Entry& entry) {
    auto found = running_per_user_.find(entry.request.user_id);
    return found == running_per_user_.end() || found->second < limits_.per_user_running;
  });
}

std::size_t TaskRunner::user_pending(std::int64_t user_id) const {
  auto found = running_per_user_.find(user_id);
  std::size_t count = found == running_per_user_.end() ? 0 : found->second;
  return count +
         static_cast<std::size_t>(std::count_if(queue_.begin(), queue_.end(), [&](const Entry& entry) {
           return entry.request.user_id == user_id;
         }));
}

void TaskRunner::tell_owner(const TaskRequest& request, TaskEnd end) {
  if (request.on_end) request.on_end(end);
}

void TaskRunner::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    auto next = queue_.end();
    // The predicate stores its iterator in `next`. It stays valid up to the erase below because
    // the lock is held from the last test until then.
    changed_.wait(lock, [&] {
      next = next_startable();
      return stopping_ || next != queue_.end();
    });
    if (stopping_) return;
    Entry entry = std::move(*next);
    queue_.erase(next);
    // The copied source shares its flag with the token given to the work, which is how cancel()
    // reaches it.
    running_.emplace(entry.id, entry.cancel);
    ++running_per_user_[entry.request.user_id];
    lock.unlock();

    TaskEnd end{entry.id, Ending::finished, {}};
    try {
      entry.request.work(entry.cancel.token());
    } catch (const std::exception& error) {
      end = TaskEnd{entry.id, Ending::failed, error.what()};
    } catch (...) {
      end = TaskEnd{entry.id, Ending::failed, "unknown exception"};
    }
    // Work that returns normally after a cancellation is reported as cancelled, even if it had
    // completed; work that threw stays failed.
    if (end.ending == Ending::finished && entry.cancel.cancelled()) end.ending = Ending::cancelled;
    std::function<void(const TaskEnd&)> on_end = std::move(entry.request.on_end);
    const std::int64_t user_id = entry.request.user_id;
    entry.request = TaskRequest{};  // the work's captures are released before the slot is given back

    lock.lock();
    running_.erase(entry.id);
    if (--running_per_user_[user_id] == 0) running_per_user_.erase(user_id);
    lock.unlock();
    changed_.notify_all();
    // After the slot is free, so that an owner may submit its next task from here.
    if (on_end) on_end(end);
    lock.lock();
  }
}

}  // namespace vmr::service::tasks
