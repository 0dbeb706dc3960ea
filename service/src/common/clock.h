// Where the service reads the time, so that tests can move it (expiry, rate limits) without waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vmr::service::common {

class Clock {
 public:
  virtual ~Clock() = default;
  // The current time. Implementations are thread-safe.
  virtual std::chrono::system_clock::time_point now() const = 0;

  // Whole seconds since the Unix epoch, the unit time stamps are stored in.
  std::int64_t unix_seconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
  }
};

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};

// "2026-02-11T08:30:00Z": an ISO 8601 time stamp in UTC, to whole seconds.
std::string iso_utc(std::int64_t unix_seconds);

}  // namespace vmr::service::common
