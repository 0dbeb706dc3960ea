/*
 * Counts code requests in the code_requests table and refuses one when the address or the client
 * has used up its places in the last 24 hours. The steps run in order: rows that left the window
 * are purged, both caps are looked up, and a row is written only if both have room. One row
 * carries both keys, so a single insert counts towards both caps. Everything runs on the caller's
 * connection without a commit here, so the count stands only if the caller commits.
 */
#include "accounts/code_caps.h"

#include <algorithm>
#include <optional>
#include <string>

#include "db/query.h"

namespace vmr::service::accounts {
namespace {

// The bound is inclusive while the lookups below use a strict one, so a request exactly 24 hours
// old is purged and no longer holds a place.
constexpr std::string_view kPurge = "DELETE FROM code_requests WHERE at <= ?1";
constexpr std::string_view kRecord =
    "INSERT INTO code_requests (action, email, client_ip, at) VALUES (?1, ?2, ?3, ?4)";
constexpr std::string_view kNthByAddress =
    "SELECT at FROM code_requests WHERE action = ?1 AND email = ?2 AND at > ?3 "
    "ORDER BY at DESC LIMIT 1 OFFSET ?4";
constexpr std::string_view kNthByClient =
    "SELECT at FROM code_requests WHERE action = ?1 AND client_ip = ?2 AND at > ?3 "
    "ORDER BY at DESC LIMIT 1 OFFSET ?4";

std::string_view action_name(CodeAction action) { return action == CodeAction::send ? "send" : "check"; }

// The time of the `allowed`-th most recent request: the one whose ageing out frees a place. nullopt
// while fewer than `allowed` were made.
vmr::Result<std::optional<std::int64_t>> nth_recent(db::Connection& connection, std::string_view sql,
                                                    CodeAction action, std::string_view key,
                                                    std::int64_t since, std::int64_t allowed) {
  // A cap of zero or less refuses every request. since + 1 is the earliest time still inside the
  // window, which by itself gives take_code_request a wait of one second.
  if (allowed <= 0) return std::optional<std::int64_t>(since + 1);
  vmr::Result<db::Statement> statement =
      db::prepare_bound(connection, sql, action_name(action), key, since, allowed - 1);
  if (!statement) return statement.error();
  vmr::Result<bool> row = statement.value().step();
  if (!row) return row.error();
  if (!row.value()) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(statement.value().integer(0));
}

http::Problem daily_cap_reached(CodeAction action, std::int64_t wait_seconds) {
  std::string detail = action == CodeAction::send ? "今日验证码发送次数已达上限，请明天再试"
                                                  : "今日尝试次数已达上限，请明天再试";
  http::Problem problem{429, detail, {}, false};
  problem.headers.emplace_back("Retry-After", std::to_string(wait_seconds));
  return problem;
}

}  // namespace

http::Outcome<vmr::Ok> take_code_request(db::Connection& connection, const Throttling& limits,
                                         CodeAction action, std::string_view email,
                                         std::string_view client_ip, std::int64_t now) {
  std::int64_t since = now - kCodeCapWindowSeconds;
  if (vmr::Status purged = db::run_sql(connection, kPurge, since); !purged) {
    return http::internal_error(purged.error(), "counting code requests");
  }
  bool sending = action == CodeAction::send;
  vmr::Result<std::optional<std::int64_t>> by_address =
      nth_recent(connection, kNthByAddress, action, email, since,
                 sending ? limits.code_sends_per_address : limits.code_checks_per_address);
  if (!by_address) return http::internal_error(by_address.error(), "counting code requests");
  vmr::Result<std::optional<std::int64_t>> by_client =
      nth_recent(connection, kNthByClient, action, client_ip, since,
                 sending ? limits.code_sends_per_client : limits.code_checks_per_client);
  if (!by_client) return http::internal_error(by_client.error(), "counting code requests");
  // Both caps must have room, so the later of the two times decides; 0 stands for no cap reached.
  // With now at 200000 and the deciding request at 120000, the wait is 120000 + 86400 - 200000 =
  // 6400 seconds.
  std::int64_t frees = std::max(by_address.value().value_or(0), by_client.value().value_or(0));
  if (frees != 0)
    return daily_cap_reached(action, std::max<std::int64_t>(1, frees + kCodeCapWindowSeconds - now));
  if (vmr::Status recorded = db::run_sql(connection, kRecord, action_name(action), email, client_ip, now);
      !recorded) {
    return http::internal_error(recorded.error(), "counting code requests");
  }
  return vmr::Ok{};
}

}  // namespace vmr::service::accounts
