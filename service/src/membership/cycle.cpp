/*
 * Turns a Unix time into the bounds of the UTC week or month around it, by counting whole days
 * since 1970-01-01 and scaling the result back to seconds.
 */
#include "membership/cycle.h"

#include <chrono>

namespace vmr::service::membership {
namespace {

constexpr std::int64_t kDay = 86400;

// Plain division rounds toward zero, which would put times before 1970 on the wrong day: -1 /
// 86400 is 0, but that second belongs to day -1.
std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
  std::int64_t quotient = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

std::int64_t seconds_of(std::chrono::sys_days day) {
  return static_cast<std::int64_t>(day.time_since_epoch().count()) * kDay;
}

}  // namespace

CycleBounds cycle_containing(std::string_view period, std::int64_t now) {
  const std::int64_t day = floor_div(now, kDay);
  if (period == "month") {
    std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
    std::chrono::year_month first = date.year() / date.month();
    std::chrono::year_month next = first + std::chrono::months{1};
    return {seconds_of(std::chrono::sys_days{first / 1}), seconds_of(std::chrono::sys_days{next / 1})};
  }
  // 1970-01-01 was a Thursday: three days after a Monday.
  const std::int64_t monday = day - (((day + 3) % 7) + 7) % 7;
  // For day 20000, a Friday, 20003 % 7 is 4, so the week runs from day 19996 up to day 20003.
  return {monday * kDay, (monday + 7) * kDay};
}

}  // namespace vmr::service::membership
