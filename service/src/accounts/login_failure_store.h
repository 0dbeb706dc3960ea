// The login_failures table: failed sign-ins by address and by client address.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "db/connection.h"

namespace vmr::service::accounts {

vmr::Status record_login_failure(db::Connection& connection, std::string_view email,
                                 std::string_view client_ip, std::int64_t now);

struct RecentFailures {
  std::int64_t count = 0;
  std::int64_t latest = 0;  // when the newest of them happened; 0 when there is none
};

// The failures for the address after `since`.
vmr::Result<RecentFailures> recent_failures_by_email(db::Connection& connection, std::string_view email,
                                                     std::int64_t since);

// The time of the `allowed`-th most recent failure after `since` from the client address: the
// failure whose ageing out lifts the block. nullopt while fewer than `allowed` failed.
vmr::Result<std::optional<std::int64_t>> nth_recent_failure_by_client(db::Connection& connection,
                                                                      std::string_view client_ip,
                                                                      std::int64_t since,
                                                                      std::int64_t allowed);

// A successful sign-in forgets the address's failures (not the client address's).
vmr::Status clear_login_failures(db::Connection& connection, std::string_view email);
// Deletes failures at or before `before`: they no longer count.
vmr::Status purge_login_failures(db::Connection& connection, std::int64_t before);

}  // namespace vmr::service::accounts
