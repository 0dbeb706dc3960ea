// Allowance cycles: a week from Monday 00:00 UTC, or a calendar month in UTC.
#pragma once

#include <cstdint>
#include <string_view>

namespace vmr::service::membership {

struct CycleBounds {
  std::int64_t starts_at = 0;  // inclusive
  std::int64_t ends_at = 0;    // exclusive: the next cycle's start
};

// The cycle of `period` ("month"; anything else is weekly) that holds the time `now`.
CycleBounds cycle_containing(std::string_view period, std::int64_t now);

}  // namespace vmr::service::membership
