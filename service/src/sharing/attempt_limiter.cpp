/*
 * Gives each key max_attempts_ admissions per window. A window opens at the key's first attempt,
 * and the first attempt after it ends opens a new one.
 */
#include "sharing/attempt_limiter.h"

namespace vmr::service::sharing {

void AttemptLimiter::drop_finished(std::int64_t now) {
  std::erase_if(windows_, [&](const auto& entry) { return now - entry.second.started >= window_; });
}

bool AttemptLimiter::admit(const std::string& key) {
  const std::int64_t now = clock_.unix_seconds();
  std::lock_guard lock(mutex_);
  auto found = windows_.find(key);
  if (found == windows_.end()) {
    // Sweeping visits the whole table, so it waits until a new key finds no room.
    if (windows_.size() >= max_keys_) drop_finished(now);
    if (windows_.size() >= max_keys_) return false;
    found = windows_.emplace(key, Window{now, 0}).first;
  } else if (now - found->second.started >= window_) {
    found->second = Window{now, 0};
  }
  if (found->second.attempts >= max_attempts_) return false;
  ++found->second.attempts;
  return true;
}

}  // namespace vmr::service::sharing
