/*
 * Runs the SQL for paper shares, their launch codes and their sessions. Share lookups go through
 * select_shares(), which builds records with read_share(), and single-row ones then through
 * first(); codes and sessions share find_grant(). A missing row gives an empty optional or list,
 * kept apart from a database error. The find functions and take_launch_code() do not judge expiry:
 * they return expires_at for the caller to compare. Functions that run two statements are atomic
 * only inside the caller's transaction.
 */
#include "sharing/share_store.h"

#include <sqlite3.h>

#include "db/query.h"

namespace vmr::service::sharing {
namespace {

// read_share() reads these by position, so a column inserted in the middle shifts every index
// after it.
constexpr std::string_view kColumns =
    "id, user_id, paper_id, public_id, secret_hash, variant, file_key, created_at, expires_at, revoked_at";

// Column indexes count from 0, while bound parameters count from 1. The two nullable columns are
// tested first, so that NULL stays an empty optional instead of being read as a value.
ShareRecord read_share(const db::Statement& row) {
  ShareRecord share;
  share.id = row.integer(0);
  share.user_id = row.integer(1);
  share.paper_id = row.integer(2);
  share.public_id = row.text(3);
  share.secret_hash = row.text(4);
  share.variant = row.text(5);
  if (!row.is_null(6)) share.file_key = row.text(6);
  share.created_at = row.integer(7);
  share.expires_at = row.integer(8);
  if (!row.is_null(9)) share.revoked_at = row.integer(9);
  return share;
}

// `where` is joined into the SQL as it stands, so it must be fixed text; whatever varies goes into
// `values`, which fill ?1, ?2 and so on in order. An error while stepping discards the rows
// gathered so far.
template <class... Values>
vmr::Result<std::vector<ShareRecord>> select_shares(db::Connection& connection, const std::string& where,
                                                    const Values&... values) {
  vmr::Result<db::Statement> statement = db::prepare_bound(
      connection, "SELECT " + std::string(kColumns) + " FROM paper_shares " + where, values...);
  if (!statement) return statement.error();
  std::vector<ShareRecord> shares;
  for (;;) {
    vmr::Result<bool> row = statement.value().step();
    if (!row) return row.error();
    if (!row.value()) return shares;
    shares.push_back(read_share(statement.value()));
  }
}

// Passes an error through unchanged, so the lookups can wrap select_shares() without checking it
// themselves.
vmr::Result<std::optional<ShareRecord>> first(vmr::Result<std::vector<ShareRecord>> shares) {
  if (!shares) return shares.error();
  if (shares.value().empty()) return std::optional<ShareRecord>();
  return std::optional<ShareRecord>(std::move(shares.value().front()));
}

// `sql` must select share_id and expires_at in that order and take the hash as ?1. One row at most
// is read.
vmr::Result<std::optional<IssuedGrant>> find_grant(db::Connection& connection, std::string_view sql,
                                                   const std::string& hash) {
  vmr::Result<db::Statement> statement = db::prepare_bound(connection, sql, hash);
  if (!statement) return statement.error();
  vmr::Result<bool> row = statement.value().step();
  if (!row) return row.error();
  if (!row.value()) return std::optional<IssuedGrant>();
  return std::optional<IssuedGrant>(IssuedGrant{statement.value().integer(0), statement.value().integer(1)});
}

}  // namespace

// Stores a new share and gives its row id. The id and revoked_at fields of `share` are not
// written, so values set there have no effect.
vmr::Result<std::int64_t> insert_share(db::Connection& connection, const ShareRecord& share) {
  vmr::Result<db::Statement> statement = connection.prepare(
      "INSERT INTO paper_shares (user_id, paper_id, public_id, secret_hash, variant, file_key, created_at, "
      "expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!statement) return statement.error();
  db::Statement& insert = statement.value();
  insert.bind(1, share.user_id).bind(2, share.paper_id).bind(3, share.public_id).bind(4, share.secret_hash);
  insert.bind(5, share.variant);
  if (share.file_key) {
    insert.bind(6, *share.file_key);
  } else {
    // A NULL key keeps the share out of the frozen-copy queries below.
    insert.bind(6, std::nullopt);
  }
  insert.bind(7, share.created_at).bind(8, share.expires_at);
  if (vmr::Status done = insert.run(); !done) return done.error();
  // SQLite keeps this value per connection, so it must be read before another insert runs on the
  // same one.
  return static_cast<std::int64_t>(sqlite3_last_insert_rowid(connection.handle()));
}

// The user id is part of the condition, so another user's share looks the same as one that does
// not exist.
vmr::Result<std::optional<ShareRecord>> find_share(db::Connection& connection, std::int64_t user_id,
                                                   std::int64_t id) {
  return first(select_shares(connection, "WHERE user_id = ?1 AND id = ?2", user_id, id));
}

// Finds the share whoever owns it; code acting for one user needs find_share() instead.
vmr::Result<std::optional<ShareRecord>> find_share_by_id(db::Connection& connection, std::int64_t id) {
  return first(select_shares(connection, "WHERE id = ?1", id));
}

// Revoked and expired shares are found too, and the caller tells them apart by revoked_at and
// expires_at.
vmr::Result<std::optional<ShareRecord>> find_public_share(db::Connection& connection,
                                                          const std::string& public_id) {
  return first(select_shares(connection, "WHERE public_id = ?1", public_id));
}

vmr::Result<std::vector<ShareRecord>> list_paper_shares(db::Connection& connection, std::int64_t user_id,
                                                        std::int64_t paper_id, int limit) {
  return select_shares(connection, "WHERE user_id = ?1 AND paper_id = ?2 ORDER BY id DESC LIMIT ?3", user_id,
                       paper_id, limit);
}

// The IS NULL condition keeps the time of the first revocation: revoking at 100 and again at 200
// leaves 100.
vmr::Status revoke_share(db::Connection& connection, std::int64_t id, std::int64_t now) {
  if (vmr::Status marked = db::run_sql(
          connection, "UPDATE paper_shares SET revoked_at = ?2 WHERE id = ?1 AND revoked_at IS NULL", id,
          now);
      !marked) {
    return marked;
  }
  return db::run_sql(connection, "DELETE FROM share_launch_codes WHERE share_id = ?1", id);
}

// A share counts as active up to, but not including, expires_at: with expires_at 500 its key is
// listed at 499 and no longer at 500.
vmr::Result<std::vector<std::string>> frozen_file_keys(db::Connection& connection, std::int64_t now) {
  vmr::Result<db::Statement> statement =
      db::prepare_bound(connection,
                        "SELECT file_key FROM paper_shares WHERE file_key IS NOT NULL AND revoked_at IS NULL "
                        "AND expires_at > ?1",
                        now);
  if (!statement) return statement.error();
  std::vector<std::string> keys;
  for (;;) {
    vmr::Result<bool> row = statement.value().step();
    if (!row) return row.error();
    if (!row.value()) return keys;
    keys.push_back(statement.value().text(0));
  }
}

// Runs one query per paper and joins the results, so an empty `paper_ids` gives an empty list and
// a paper named twice has its keys listed twice. The user id in the condition leaves out shares of
// other users.
vmr::Result<std::vector<std::string>> frozen_file_keys_of_papers(db::Connection& connection,
                                                                 std::int64_t user_id,
                                                                 const std::vector<std::int64_t>& paper_ids) {
  std::vector<std::string> keys;
  for (std::int64_t paper_id : paper_ids) {
    vmr::Result<db::Statement> statement = db::prepare_bound(
        connection,
        "SELECT file_key FROM paper_shares WHERE user_id = ?1 AND paper_id = ?2 AND file_key IS NOT NULL",
        user_id, paper_id);
    if (!statement) return statement.error();
    for (;;) {
      vmr::Result<bool> row = statement.value().step();
      if (!row) return row.error();
      if (!row.value()) break;
      keys.push_back(statement.value().text(0));
    }
  }
  return keys;
}

vmr::Status insert_launch_code(db::Connection& connection, const std::string& code_hash,
                               const IssuedGrant& grant) {
  return db::run_sql(connection,
                     "INSERT INTO share_launch_codes (code_hash, share_id, expires_at) VALUES (?1, ?2, ?3)",
                     code_hash, grant.share_id, grant.expires_at);
}

// The grant is read before the delete because its values are gone with the row. An unknown code
// returns early, with nothing to delete.
vmr::Result<std::optional<IssuedGrant>> take_launch_code(db::Connection& connection,
                                                         const std::string& code_hash) {
  vmr::Result<std::optional<IssuedGrant>> grant = find_grant(
      connection, "SELECT share_id, expires_at FROM share_launch_codes WHERE code_hash = ?1", code_hash);
  if (!grant || !grant.value()) return grant;
  if (vmr::Status used =
          db::run_sql(connection, "DELETE FROM share_launch_codes WHERE code_hash = ?1", code_hash);
      !used) {
    // The grant is withheld when the delete fails, since the code could otherwise be used again.
    return used.error();
  }
  return grant;
}

vmr::Status insert_session(db::Connection& connection, const std::string& token_hash,
                           const IssuedGrant& grant) {
  return db::run_sql(connection,
                     "INSERT INTO share_sessions (token_hash, share_id, expires_at) VALUES (?1, ?2, ?3)",
                     token_hash, grant.share_id, grant.expires_at);
}

// Unlike take_launch_code(), this leaves the row in place, so the same token can be looked up
// repeatedly.
vmr::Result<std::optional<IssuedGrant>> find_session(db::Connection& connection,
                                                     const std::string& token_hash) {
  return find_grant(connection, "SELECT share_id, expires_at FROM share_sessions WHERE token_hash = ?1",
                    token_hash);
}

// A grant expiring exactly at `now` goes as well: at 500, rows with 499 and 500 are removed and
// 501 stays. If deleting the codes fails, the sessions are left untouched.
vmr::Status drop_expired_grants(db::Connection& connection, std::int64_t now) {
  if (vmr::Status codes =
          db::run_sql(connection, "DELETE FROM share_launch_codes WHERE expires_at <= ?1", now);
      !codes) {
    return codes;
  }
  return db::run_sql(connection, "DELETE FROM share_sessions WHERE expires_at <= ?1", now);
}

}  // namespace vmr::service::sharing
