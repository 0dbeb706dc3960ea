/*
 * Exercises TaskRunner and CancelToken with real threads: where work runs, which limits hold, what
 * starts first and how each task ends. Tests hold workers busy with a Gate, wait until the runner
 * reports them running, and only then submit or cancel more, so that the outcome does not depend
 * on thread timing. Endings gathers the callbacks that arrive on other threads and lets the test
 * wait for a given number of them.
 */
#include "tasks/task_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vmr::service::tasks {
namespace {

using namespace std::chrono_literals;

// A gate the test opens; work waits on it (and on its cancel token).
class Gate {
 public:
  // May be called once per gate, as a second set_value on the promise throws.
  void open() { opened_.set_value(); }
  // Waits until opened or cancelled; true when opened.
  bool wait(const CancelToken& token) {
    // Waits in slices of 5 ms, because the future knows nothing of the token; a cancellation is
    // noticed after one slice at most.
    while (opened_future_.wait_for(5ms) != std::future_status::ready) {
      if (token.cancelled()) return false;
    }
    return true;
  }

 private:
  std::promise<void> opened_;
  // Shared, so that several workers can wait on one gate. It has to be declared after opened_,
  // from which it is initialised.
  std::shared_future<void> opened_future_ = opened_.get_future().share();
};

// Collects how each task ended, in order.
class Endings {
 public:
  // The returned function refers to this object, which must therefore outlive the last callback;
  // tests wait for every ending they ask for.
  std::function<void(const TaskEnd&)> recorder() {
    return [this](const TaskEnd& end) {
      std::lock_guard lock(mutex_);
      ends_.push_back(end);
      changed_.notify_all();
    };
  }
  // Returns a copy of what has arrived, after five seconds at the latest. A lost ending thus gives
  // a short list instead of a hang, which is why callers check the size before indexing.
  std::vector<TaskEnd> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 5s, [&] { return ends_.size() >= count; });
    return ends_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<TaskEnd> ends_;
};

// Unwraps the id of a submission that has to succeed; a refusal is recorded as a failure and gives
// 0, so the test can go on.
TaskId accepted(const Submission& submission) {
  EXPECT_TRUE(std::holds_alternative<TaskId>(submission));
  return std::holds_alternative<TaskId>(submission) ? std::get<TaskId>(submission) : 0;
}

// Polls for about two seconds (1000 times 2 ms), then checks once more so that a timeout is
// reported as a failure.
void wait_until(const std::function<bool()>& condition) {
  for (int i = 0; i < 1000 && !condition(); ++i) std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(condition());
}

TEST(TaskRunner, RunsWorkOffTheCallersThreadAndTellsTheOwnerItFinished) {
  TaskRunner runner(RunnerLimits{});
  Endings endings;
  // Getting the future's value blocks until the work has run, so no other wait is needed before
  // the comparison.
  std::promise<std::thread::id> ran_on;
  TaskId id = accepted(runner.submit(TaskRequest{
      1, 0, [&](const CancelToken&) { ran_on.set_value(std::this_thread::get_id()); }, endings.recorder()}));
  EXPECT_NE(ran_on.get_future().get(), std::this_thread::get_id());
  auto ends = endings.wait_for(1);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].id, id);
  EXPECT_EQ(ends[0].ending, Ending::finished);
}

TEST(TaskRunner, KeepsToTheGlobalAndPerUserConcurrencyLimits) {
  TaskRunner runner(
      RunnerLimits{.workers = 3, .per_user_running = 2, .per_user_pending = 8, .max_queued = 16});
  std::mutex mutex;
  // The number of tasks running now and the highest number seen, per user; these and the totals
  // are guarded by mutex.
  std::map<std::int64_t, int> now, most;
  int total_now = 0, total_most = 0;
  Gate gate;
  Endings endings;
  auto task = [&](std::int64_t user) {
    return TaskRequest{user, 0,
                       [&, user](const CancelToken& token) {
                         {
                           // The inner block releases the lock before the gate. Held across the
                           // wait, it would keep the other tasks from counting themselves.
                           std::lock_guard lock(mutex);
                           most[user] = std::max(most[user], ++now[user]);
                           total_most = std::max(total_most, ++total_now);
                         }
                         gate.wait(token);
                         // Keeps tasks overlapping for a moment after the gate has opened, so the
                         // later ones would push the peaks up if a limit were broken.
                         std::this_thread::sleep_for(5ms);
                         std::lock_guard lock(mutex);
                         --now[user];
                         --total_now;
                       },
                       endings.recorder()};
  };
  for (int i = 0; i < 4; ++i) accepted(runner.submit(task(1)));
  for (int i = 0; i < 2; ++i) accepted(runner.submit(task(2)));
  // User 1 holds two workers; the third goes to user 2 although user 1's tasks came first.
  wait_until([&] { return runner.running() == 3; });
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(now[1], 2);
    EXPECT_EQ(now[2], 1);
  }
  gate.open();
  EXPECT_EQ(endings.wait_for(6).size(), 6u);
  // The peaks cover the whole run, including the tasks that started after the gate opened: three
  // workers in all, and two for user 1 although four tasks were submitted.
  EXPECT_EQ(total_most, 3);
  EXPECT_EQ(most[1], 2);
}

TEST(TaskRunner, RefusesSubmissionsOverItsLimitsAsValues) {
  TaskRunner runner(
      RunnerLimits{.workers = 1, .per_user_running = 1, .per_user_pending = 2, .max_queued = 2});
  Gate gate;
  auto blocked = [&](std::int64_t user) {
    // The empty last field means that no one is told how the task ended.
    return TaskRequest{user, 0, [&](const CancelToken& token) { gate.wait(token); }, {}};
  };
  accepted(runner.submit(blocked(1)));
  // The first task must have left the queue before the next is submitted. Running tasks don't
  // count towards max_queued: with one running and one waiting, user 2 still gets the second of
  // the two places.
  wait_until([&] { return runner.running() == 1; });
  accepted(runner.submit(blocked(1)));
  // User 1 has two pending; once user 2 fills the queue, everyone is refused as full.
  auto first = runner.submit(blocked(1));
  // User 1 has one task running and one waiting, which together reach per_user_pending = 2, while
  // the queue still has a free place. That makes the reason user_busy and not runner_full.
  ASSERT_TRUE(std::holds_alternative<Refused>(first));
  EXPECT_EQ(std::get<Refused>(first).reason, Refusal::user_busy);
  accepted(runner.submit(blocked(2)));
  auto full = runner.submit(blocked(3));
  ASSERT_TRUE(std::holds_alternative<Refused>(full));
  EXPECT_EQ(std::get<Refused>(full).reason, Refusal::runner_full);
  // Opening the gate lets the held tasks end, and after the shutdown a new submission gets a
  // reason of its own, whatever room there is.
  gate.open();
  runner.shutdown(5s);
  auto late = runner.submit(blocked(4));
  ASSERT_TRUE(std::holds_alternative<Refused>(late));
  EXPECT_EQ(std::get<Refused>(late).reason, Refusal::stopping);
}

TEST(TaskRunner, CancelsRunningAndWaitingTasksByIdAndTellsTheirOwners) {
  TaskRunner runner(
      RunnerLimits{.workers = 1, .per_user_running = 1, .per_user_pending = 8, .max_queued = 8});
  Endings endings;
  std::atomic<bool> noticed = false, waiting_ran = false;
  // Is never opened, so the wait can end only through the token, and noticed proves that the
  // cancellation reached the work.
  Gate never;
  TaskId running = accepted(runner.submit(TaskRequest{1, 0,
                                                      [&](const CancelToken& token) {
                                                        if (!never.wait(token)) noticed = true;
                                                      },
                                                      endings.recorder()}));
  // Stays in the queue because the only worker is taken, and user 1 may run just one task anyway.
  TaskId waiting = accepted(
      runner.submit(TaskRequest{1, 0, [&](const CancelToken&) { waiting_ran = true; }, endings.recorder()}));
  wait_until([&] { return runner.running() == 1; });

  // The waiting task is cancelled first, while the worker is still held. In the other order the
  // freed worker could pick it up before its own cancellation.
  EXPECT_TRUE(runner.cancel(waiting));
  EXPECT_TRUE(runner.cancel(running));
  auto ends = endings.wait_for(2);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0].id, waiting);
  EXPECT_EQ(ends[0].ending, Ending::cancelled);
  EXPECT_EQ(ends[1].id, running);
  EXPECT_EQ(ends[1].ending, Ending::cancelled);
  EXPECT_TRUE(noticed);
  EXPECT_FALSE(waiting_ran);
  // Tasks that have ended and an id that was never given out are treated alike: there is nothing
  // left to cancel.
  for (TaskId gone : {running, waiting, TaskId{999}}) EXPECT_FALSE(runner.cancel(gone)) << gone;
}

TEST(TaskRunner, StartsWaitingTasksByPriorityThenInOrder) {
  TaskRunner runner(
      RunnerLimits{.workers = 1, .per_user_running = 1, .per_user_pending = 8, .max_queued = 8});
  Gate gate;
  std::mutex mutex;
  std::vector<std::string> order;
  Endings endings;
  // Occupies the only worker, so that all four named tasks are queued before one is chosen.
  // Without it "free-a" could start at once, ahead of higher priorities.
  accepted(runner.submit(TaskRequest{9, 0, [&](const CancelToken& token) { gate.wait(token); }, {}}));
  wait_until([&] { return runner.running() == 1; });
  // Captures the name by value, as the parameter is gone when the work runs. Each task belongs to
  // a different user, so the per-user limit has no influence on the order.
  auto named = [&](std::int64_t user, int priority, std::string name) {
    return TaskRequest{user, priority,
                       [&, name](const CancelToken&) {
                         std::lock_guard lock(mutex);
                         order.push_back(name);
                       },
                       endings.recorder()};
  };
  accepted(runner.submit(named(1, 0, "free-a")));
  accepted(runner.submit(named(2, 2, "pro")));
  accepted(runner.submit(named(3, 0, "free-b")));
  accepted(runner.submit(named(4, 1, "plus")));
  gate.open();
  endings.wait_for(4);
  std::lock_guard lock(mutex);
  // The priorities were 0, 2, 0 and 1 in order of submission; the higher number goes first, and
  // the two zeros keep their order.
  EXPECT_EQ(order, (std::vector<std::string>{"pro", "plus", "free-a", "free-b"}));
}

TEST(TaskRunner, ReportsWorkThatThrowsAndKeepsServing) {
  // With a single worker the second task can finish only if that worker survives the exception of
  // the first.
  TaskRunner runner(RunnerLimits{.workers = 1});
  Endings endings;
  accepted(runner.submit(TaskRequest{
      1, 0, [](const CancelToken&) { throw std::runtime_error("provider gone"); }, endings.recorder()}));
  accepted(runner.submit(TaskRequest{1, 0, [](const CancelToken&) {}, endings.recorder()}));
  auto ends = endings.wait_for(2);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0].ending, Ending::failed);
  EXPECT_EQ(ends[0].error, "provider gone");
  EXPECT_EQ(ends[1].ending, Ending::finished);
}

TEST(TaskRunner, ShutdownCancelsRunningWorkAndAbandonsWaitingWork) {
  // Declared outside the block so that it outlives the runner, whose shutdown still reports
  // endings.
  Endings endings;
  {
    TaskRunner runner(RunnerLimits{.workers = 1});
    Gate never;
    accepted(runner.submit(
        TaskRequest{1, 0, [&](const CancelToken& token) { never.wait(token); }, endings.recorder()}));
    accepted(runner.submit(TaskRequest{2, 0, [](const CancelToken&) {}, endings.recorder()}));
    wait_until([&] { return runner.running() == 1; });
    EXPECT_TRUE(runner.shutdown(5s));
  }
  auto ends = endings.wait_for(2);
  ASSERT_EQ(ends.size(), 2u);
  // Counted by kind, because the test makes no claim about which of the two endings is reported
  // first.
  std::map<Ending, int> count;
  for (const TaskEnd& end : ends) ++count[end.ending];
  EXPECT_EQ(count[Ending::cancelled], 1);
  EXPECT_EQ(count[Ending::abandoned], 1);
}

TEST(CancelToken, WakesAWaitAtOnceWhenCancelled) {
  CancelSource source;
  CancelToken token = source.token();
  EXPECT_FALSE(token.wait_for(1ms));
  auto waited = std::async(std::launch::async, [&] {
    auto start = std::chrono::steady_clock::now();
    bool cancelled = token.wait_for(30s);
    return std::pair(cancelled, std::chrono::steady_clock::now() - start);
  });
  // Gives the other thread time to enter its wait, so that the cancellation has to wake it.
  std::this_thread::sleep_for(20ms);
  source.cancel();
  auto [cancelled, took] = waited.get();
  EXPECT_TRUE(cancelled);
  // Far below the 30 s wait, which proves an early wake-up, yet wide enough for a slow machine.
  EXPECT_LT(took, 10s);
  // A token made without a source counts as not cancelled.
  EXPECT_FALSE(CancelToken().cancelled());
}

}  // namespace
}  // namespace vmr::service::tasks
