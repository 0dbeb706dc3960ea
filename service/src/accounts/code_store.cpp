/*
 * Reads and writes the email_codes rows through bound SQL statements, leaving the rules about
 * resending, expiry and attempts to the callers. A row is inserted when a code is made, found
 * again by address and purpose, then changed by its id as attempts are counted or it is used.
 * Nothing here opens or commits a transaction, so steps that belong together need one from the
 * caller.
 */
#include "accounts/code_store.h"

#include <sqlite3.h>

#include "db/query.h"

namespace vmr::service::accounts {
namespace {

constexpr std::string_view kLastSent = "SELECT max(sent_at) FROM email_codes WHERE email = ?1";
constexpr std::string_view kInsert =
    "INSERT INTO email_codes (email, purpose, code_hash, sent_at, expires_at) VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr std::string_view kDelete = "DELETE FROM email_codes WHERE id = ?1";
// Codes sent in the same second tie on sent_at, and the higher id then wins. The column order is
// the one latest_code reads by position.
constexpr std::string_view kLatest =
    "SELECT id, code_hash, expires_at, attempts, used_at IS NOT NULL FROM email_codes "
    "WHERE email = ?1 AND purpose = ?2 ORDER BY sent_at DESC, id DESC LIMIT 1";
constexpr std::string_view kCountAttempt = "UPDATE email_codes SET attempts = attempts + 1 WHERE id = ?1";
constexpr std::string_view kMarkUsed = "UPDATE email_codes SET used_at = ?2 WHERE id = ?1";
constexpr std::string_view kPurge = "DELETE FROM email_codes WHERE expires_at < ?1";

}  // namespace

vmr::Result<std::optional<std::int64_t>> last_code_sent_at(db::Connection& connection,
                                                           std::string_view email) {
  vmr::Result<db::Statement> statement = db::prepare_bound(connection, kLastSent, email);
  if (!statement) return statement.error();
  vmr::Result<bool> row = statement.value().step();
  if (!row) return row.error();
  // max() without GROUP BY yields one row even when no code matches, with NULL in it, so the null
  // test is what detects an address without codes.
  if (!row.value() || statement.value().is_null(0)) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(statement.value().integer(0));
}

vmr::Result<std::int64_t> insert_code(db::Connection& connection, std::string_view email,
                                      std::string_view purpose, std::string_view code_hash,
                                      std::int64_t sent_at, std::int64_t expires_at) {
  if (vmr::Status done = db::run_sql(connection, kInsert, email, purpose, code_hash, sent_at, expires_at);
      !done) {
    return done.error();
  }
  // SQLite keeps this id per connection, so it must be read before anything else inserts on the
  // same one.
  return static_cast<std::int64_t>(sqlite3_last_insert_rowid(connection.handle()));
}

vmr::Status delete_code(db::Connection& connection, std::int64_t id) {
  return db::run_sql(connection, kDelete, id);
}

vmr::Result<std::optional<CodeRecord>> latest_code(db::Connection& connection, std::string_view email,
                                                   std::string_view purpose) {
  vmr::Result<db::Statement> statement = db::prepare_bound(connection, kLatest, email, purpose);
  if (!statement) return statement.error();
  vmr::Result<bool> row = statement.value().step();
  if (!row) return row.error();
  if (!row.value()) return std::optional<CodeRecord>();
  const db::Statement& found = statement.value();
  return std::optional<CodeRecord>(
      CodeRecord{found.integer(0), found.text(1), found.integer(2), found.integer(3), found.integer(4) != 0});
}

vmr::Status count_code_attempt(db::Connection& connection, std::int64_t id) {
  return db::run_sql(connection, kCountAttempt, id);
}

vmr::Status mark_code_used(db::Connection& connection, std::int64_t id, std::int64_t now) {
  return db::run_sql(connection, kMarkUsed, id, now);
}

vmr::Status purge_codes(db::Connection& connection, std::int64_t before) {
  return db::run_sql(connection, kPurge, before);
}

}  // namespace vmr::service::accounts
