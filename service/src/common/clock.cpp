/*
 * Formats Unix seconds as UTC text, so 0 gives "1970-01-01T00:00:00Z"; the buffer leaves room for
 * longer years.
 */
#include "common/clock.h"

#include <ctime>

namespace vmr::service::common {

std::string iso_utc(std::int64_t unix_seconds) {
  std::time_t time = static_cast<std::time_t>(unix_seconds);
  std::tm parts{};
  ::gmtime_r(&time, &parts);
  char text[32];
  std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return std::string(text, length);
}

}  // namespace vmr::service::common
