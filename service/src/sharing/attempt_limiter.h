// Counts attempts per key in a fixed window, so that guessing at share secrets and launch codes is
// slow however it is spread: one limiter per public id, another per client address.
//
// Memory is bounded: keys whose window has passed are dropped when the table fills, and when it is
// full of live keys a new key is refused (counted as over the limit) rather than let grow.
// Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "common/clock.h"

namespace vmr::service::sharing {

class AttemptLimiter {
 public:
  AttemptLimiter(const common::Clock& clock, int max_attempts, std::chrono::seconds window,
                 std::size_t max_keys = 50'000)
      : clock_(clock), max_attempts_(max_attempts), window_(window.count()), max_keys_(max_keys) {}

  // Counts one attempt for `key`; false when the key has used up its attempts in this window.
  bool admit(const std::string& key);

 private:
  struct Window {
    std::int64_t started = 0;
    int attempts = 0;
  };
  void drop_finished(std::int64_t now);

  const common::Clock& clock_;
  const int max_attempts_;
  const std::int64_t window_;
  const std::size_t max_keys_;
  std::mutex mutex_;
  std::unordered_map<std::string, Window> windows_;
};

}  // namespace vmr::service::sharing
