/*
 * Shares one mutex-guarded flag between a source and its tokens; once cancel() has set it, nothing
 * here clears it.
 */
#include "tasks/cancel_token.h"

namespace vmr::service::tasks {

CancelToken::CancelToken() : state_(std::make_shared<detail::CancelState>()) {}

bool CancelToken::cancelled() const {
  std::lock_guard lock(state_->mutex);
  return state_->cancelled;
}

bool CancelToken::wait_for(std::chrono::milliseconds duration) const {
  std::unique_lock lock(state_->mutex);
  // The predicate is tested before sleeping and after each wake-up, so an earlier cancel() returns
  // true at once and a spurious wake-up does not end the wait.
  return state_->changed.wait_for(lock, duration, [this] { return state_->cancelled; });
}

CancelSource::CancelSource() : state_(std::make_shared<detail::CancelState>()) {}

void CancelSource::cancel() {
  {
    std::lock_guard lock(state_->mutex);
    state_->cancelled = true;
  }
  state_->changed.notify_all();
}

bool CancelSource::cancelled() const {
  std::lock_guard lock(state_->mutex);
  return state_->cancelled;
}

}  // namespace vmr::service::tasks
