/*
 * Records failed sign-ins and answers how many lie within a window, by e-mail address or by
 * client. One table serves both views, since each row holds both keys. Callers choose the window
 * and the limits and own the transaction; the functions here run one statement each.
 */
#include "accounts/login_failure_store.h"

#include "db/query.h"

namespace vmr::service::accounts {
namespace {

constexpr std::string_view kRecord =
    "INSERT INTO login_failures (email, client_ip, failed_at) VALUES (?1, ?2, ?3)";
constexpr std::string_view kRecentByEmail =
    "SELECT count(*), coalesce(max(failed_at), 0) FROM login_failures WHERE email = ?1 AND failed_at > ?2";
// OFFSET skips the allowed - 1 newest failures. With 3 allowed and failures at 100, 200, 300 and
// 400, it skips 400 and 300 and gives 200; once that one leaves the window, only two remain.
constexpr std::string_view kNthByClient =
    "SELECT failed_at FROM login_failures WHERE client_ip = ?1 AND failed_at > ?2 "
    "ORDER BY failed_at DESC LIMIT 1 OFFSET ?3";
constexpr std::string_view kClear = "DELETE FROM login_failures WHERE email = ?1";
// Inclusive, where the lookups are strict: purging with the same limit removes just the rows that
// they already skip.
constexpr std::string_view kPurge = "DELETE FROM login_failures WHERE failed_at <= ?1";

}  // namespace

vmr::Result<RecentFailures> recent_failures_by_email(db::Connection& connection, std::string_view email,
                                                     std::int64_t since) {
  vmr::Result<db::Statement> statement = db::prepare_bound(connection, kRecentByEmail, email, since);
  if (!statement) return statement.error();
  vmr::Result<bool> row = statement.value().step();
  if (!row) return row.error();
  if (!row.value()) return RecentFailures{};
  // The aggregate query gives a row even without failures, with count 0 and, through coalesce,
  // latest 0.
  return RecentFailures{statement.value().integer(0), statement.value().integer(1)};
}

vmr::Result<std::optional<std::int64_t>> nth_recent_failure_by_client(db::Connection& connection,
                                                                      std::string_view client_ip,
                                                                      std::int64_t since,
                                                                      std::int64_t allowed) {
  vmr::Result<db::Statement> statement =
      db::prepare_bound(connection, kNthByClient, client_ip, since, allowed - 1);
  if (!statement) return statement.error();
  vmr::Result<bool> row = statement.value().step();
  if (!row) return row.error();
  if (!row.value()) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(statement.value().integer(0));
}

vmr::Status record_login_failure(db::Connection& connection, std::string_view email,
                                 std::string_view client_ip, std::int64_t now) {
  return db::run_sql(connection, kRecord, email, client_ip, now);
}

// The deleted rows carry a client_ip too, so they also leave that client's count; its failures for
// other addresses stay.
vmr::Status clear_login_failures(db::Connection& connection, std::string_view email) {
  return db::run_sql(connection, kClear, email);
}

vmr::Status purge_login_failures(db::Connection& connection, std::int64_t before) {
  return db::run_sql(connection, kPurge, before);
}

}  // namespace vmr::service::accounts
