/*
 * Guards a flag with a mutex and wakes sleepers through a condition variable; nothing lowers the
 * flag again.
 */
#include "http/shutdown_signal.h"

namespace vmr::service::http {

void ShutdownSignal::trigger() {
  {
    std::lock_guard lock(mutex_);
    triggered_ = true;
  }
  changed_.notify_all();
}

bool ShutdownSignal::triggered() const {
  std::lock_guard lock(mutex_);
  return triggered_;
}

bool ShutdownSignal::wait_for(std::chrono::milliseconds duration) const {
  std::unique_lock lock(mutex_);
  // With the predicate, a flag raised earlier returns true at once and a spurious wakeup does not
  // end the sleep.
  return changed_.wait_for(lock, duration, [this] { return triggered_; });
}

}  // namespace vmr::service::http
