// A one-way flag raised when the service begins to stop, which long-running work (streams, waits)
// watches so that stopping never waits for it to finish on its own. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vmr::service::http {

class ShutdownSignal {
 public:
  // Raises the flag and wakes every waiter. Idempotent.
  void trigger();
  bool triggered() const;
  // Sleeps for `duration` or until the flag is raised; true when it was raised.
  bool wait_for(std::chrono::milliseconds duration) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool triggered_ = false;
};

}  // namespace vmr::service::http
