/*
 * Looks up, creates and updates accounts in the users table. Both lookups go through one column
 * list, one query runner and one row reader, and differ only in their key. The lookup by e-mail
 * hands out the password hash along with the user, while the lookup by id drops it.
 */
#include "accounts/user_store.h"

#include <sqlite3.h>

namespace vmr::service::accounts {
namespace {

// The order is a contract with read_record, which reads by position: a column added in the middle
// shifts each later index.
constexpr std::string_view kUserColumns =
    "id, email, full_name, role, avatar_kind, avatar_key, preferred_model, password_hash";

constexpr std::string_view kFindByEmail = "SELECT %COLUMNS% FROM users WHERE email = ?1";
constexpr std::string_view kFindById = "SELECT %COLUMNS% FROM users WHERE id = ?1";
// The fourth value fills both times, so a new account's password counts as changed at its
// creation. Columns not named here, such as role, take the table's defaults.
constexpr std::string_view kInsert =
    "INSERT INTO users (email, full_name, password_hash, created_at, password_changed_at) "
    "VALUES (?1, ?2, ?3, ?4, ?4)";
constexpr std::string_view kSetPassword =
    "UPDATE users SET password_hash = ?2, password_changed_at = ?3 WHERE id = ?1";

std::string with_columns(std::string_view sql) {
  std::string text(sql);
  // 9 is the length of the placeholder. A statement without it would make replace throw, since
  // find then returns npos.
  text.replace(text.find("%COLUMNS%"), 9, kUserColumns);
  return text;
}

UserRecord read_record(const db::Statement& row) {
  UserRecord record;
  record.user.id = row.integer(0);
  record.user.email = row.text(1);
  record.user.full_name = row.text(2);
  record.user.role = row.text(3);
  record.user.avatar_kind = row.text(4);
  record.user.avatar_key = row.text(5);
  record.user.preferred_model = row.text(6);
  record.password_hash = row.text(7);
  return record;
}

// Key is text or an integer, bound as the statement's single parameter. No match gives an empty
// optional, not an error.
template <class Key>
vmr::Result<std::optional<UserRecord>> find_one(db::Connection& connection, std::string_view sql, Key key) {
  vmr::Result<db::Statement> statement = connection.prepare(with_columns(sql));
  if (!statement) return statement.error();
  statement.value().bind(1, key);
  vmr::Result<bool> row = statement.value().step();
  if (!row) return row.error();
  if (!row.value()) return std::optional<UserRecord>();
  return std::optional<UserRecord>(read_record(statement.value()));
}

}  // namespace

vmr::Result<std::optional<UserRecord>> find_user_by_email(db::Connection& connection,
                                                          std::string_view email) {
  return find_one(connection, kFindByEmail, email);
}

vmr::Result<std::optional<User>> find_user_by_id(db::Connection& connection, std::int64_t id) {
  vmr::Result<std::optional<UserRecord>> record = find_one(connection, kFindById, id);
  if (!record) return record.error();
  if (!record.value()) return std::optional<User>();
  // Only the user part is moved out; the hash is discarded with the record.
  return std::optional<User>(std::move(record.value()->user));
}

vmr::Result<std::int64_t> insert_user(db::Connection& connection, const NewUser& user) {
  vmr::Result<db::Statement> statement = connection.prepare(kInsert);
  if (!statement) return statement.error();
  statement.value()
      .bind(1, user.email)
      .bind(2, user.full_name)
      .bind(3, user.password_hash)
      .bind(4, user.created_at);
  if (vmr::Status done = statement.value().run(); !done) return done.error();
  return static_cast<std::int64_t>(sqlite3_last_insert_rowid(connection.handle()));
}

// Writes the hash and its change time together. It ends no sign-ins: revoking the user's token
// families is a separate call.
vmr::Status set_password_hash(db::Connection& connection, std::int64_t user_id, std::string_view hash,
                              std::int64_t now) {
  vmr::Result<db::Statement> statement = connection.prepare(kSetPassword);
  if (!statement) return statement.error();
  statement.value().bind(1, user_id).bind(2, hash).bind(3, now);
  return statement.value().run();
}

}  // namespace vmr::service::accounts
