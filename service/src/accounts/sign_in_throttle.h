// How failed sign-ins slow the next ones down.
//
// Per address: a growing wait after each failure beyond the first few, never a lock, so that
// password guessing gets slow while the owner, who knows the password, is only ever kept waiting a
// short while. Per client address: a high limit on failures in a window, which stops one machine
// from spraying guesses over many addresses yet leaves room for everyone behind a shared NAT.
#pragma once

#include <cstdint>
#include <string_view>

#include "accounts/settings.h"
#include "db/connection.h"
#include "http/problem.h"

namespace vmr::service::accounts {

// The wait after the latest of `failures` recent failures of one address: none for the first
// login_free_failures, then login_first_delay_seconds doubling with each further failure, at most
// login_longest_delay_seconds.
std::int64_t sign_in_delay_seconds(const Throttling& limits, std::int64_t failures);

// Whether a sign-in for `email` from `client_ip` may be checked now: 429 with Retry-After while the
// address's wait runs or the client address is over its limit.
http::Outcome<vmr::Ok> check_sign_in_throttle(db::Connection& connection, const Throttling& limits,
                                              std::string_view email, std::string_view client_ip,
                                              std::int64_t now);

// The oldest failure time that still counts for either rule; older ones may be deleted.
std::int64_t login_failures_kept_after(const Throttling& limits, std::int64_t now);

}  // namespace vmr::service::accounts
