/*
 * Turns stored sign-in failures into a wait or a refusal; it reads them and records none. The
 * address rule runs first and the client rule second, so a caller caught by both sees only the
 * first 429. Both rules measure against the caller's now, in seconds.
 */
#include "accounts/sign_in_throttle.h"

#include <algorithm>
#include <string>

#include "accounts/login_failure_store.h"

namespace vmr::service::accounts {
namespace {

http::Problem wait_for_address(std::int64_t wait_seconds) {
  http::Problem problem{
      429, "登录尝试过于频繁，请在 " + std::to_string(wait_seconds) + " 秒后重试", {}, false};
  problem.headers.emplace_back("Retry-After", std::to_string(wait_seconds));
  return problem;
}

http::Problem too_many_from_client(std::int64_t wait_seconds) {
  // Rounds up so the text never promises too short a wait: 61 seconds reads as 2 minutes. The
  // header keeps the exact seconds.
  std::int64_t minutes = (wait_seconds + 59) / 60;
  http::Problem problem{429, "登录失败次数过多，请在 " + std::to_string(minutes) + " 分钟后重试", {}, false};
  problem.headers.emplace_back("Retry-After", std::to_string(wait_seconds));
  return problem;
}

}  // namespace

// With the defaults, 3 failures give 0, 4 give 1, 5 give 2, 12 give 256, and 13 reach 512, cut to
// 300. Stopping the loop at the longest delay also keeps a huge count from overflowing.
std::int64_t sign_in_delay_seconds(const Throttling& limits, std::int64_t failures) {
  std::int64_t beyond = failures - limits.login_free_failures;
  if (beyond <= 0 || limits.login_first_delay_seconds <= 0) return 0;
  std::int64_t delay = limits.login_first_delay_seconds;
  for (std::int64_t step = 1; step < beyond && delay < limits.login_longest_delay_seconds; ++step) delay *= 2;
  return std::min(delay, limits.login_longest_delay_seconds);
}

http::Outcome<vmr::Ok> check_sign_in_throttle(db::Connection& connection, const Throttling& limits,
                                              std::string_view email, std::string_view client_ip,
                                              std::int64_t now) {
  vmr::Result<RecentFailures> by_address =
      recent_failures_by_email(connection, email, now - limits.login_failure_memory_seconds);
  if (!by_address) return http::internal_error(by_address.error(), "checking sign-in failures");
  std::int64_t allowed_at =
      by_address.value().latest + sign_in_delay_seconds(limits, by_address.value().count);
  if (by_address.value().count > 0 && now < allowed_at) return wait_for_address(allowed_at - now);

  vmr::Result<std::optional<std::int64_t>> by_client = nth_recent_failure_by_client(
      connection, client_ip, now - limits.login_client_window_seconds, limits.login_client_failures_allowed);
  if (!by_client) return http::internal_error(by_client.error(), "checking sign-in failures");
  // A value here is the failure that must leave the window first. The floor of 1 keeps Retry-After
  // positive when it sits right on the edge.
  if (by_client.value()) {
    return too_many_from_client(
        std::max<std::int64_t>(1, *by_client.value() + limits.login_client_window_seconds - now));
  }
  return vmr::Ok{};
}

// The longer span wins, since deleting by the shorter one would drop failures the other rule still
// counts.
std::int64_t login_failures_kept_after(const Throttling& limits, std::int64_t now) {
  return now - std::max(limits.login_failure_memory_seconds, limits.login_client_window_seconds);
}

}  // namespace vmr::service::accounts
