/*
 * Stores sign-ins as family rows, with refresh and access rows that point to them by family_id, so
 * a family must be inserted before its tokens. User, client and revocation live on the family and
 * reach a token through a join. Revoking deletes access rows but keeps refresh rows, which stay
 * recognisable until they expire and are purged. Functions that run several statements open no
 * transaction of their own: the caller must hold one if they are to take effect together.
 */
#include "accounts/token_store.h"

#include <sqlite3.h>

#include <string>

#include "db/query.h"

namespace vmr::service::accounts {
namespace {

constexpr std::string_view kInsertFamily =
    "INSERT INTO token_families (user_id, client, created_at) VALUES (?1, ?2, ?3)";
constexpr std::string_view kInsertRefresh =
    "INSERT INTO refresh_tokens (family_id, token_hash, issued_at, expires_at) VALUES (?1, ?2, ?3, ?4)";
constexpr std::string_view kInsertAccess =
    "INSERT INTO access_tokens (family_id, token_hash, expires_at) VALUES (?1, ?2, ?3)";
// Filters on the hash alone, so rotated, expired and revoked tokens are still found and the caller
// can tell a reused token from an unknown one.
constexpr std::string_view kFindRefresh =
    "SELECT r.id, r.family_id, f.user_id, f.client, r.expires_at, r.rotated_at IS NOT NULL, "
    "f.revoked_at IS NOT NULL, coalesce(r.rotated_at, 0), r.successor_sealed "
    "FROM refresh_tokens r JOIN token_families f ON f.id = r.family_id WHERE r.token_hash = ?1";
constexpr std::string_view kMarkRotated =
    "UPDATE refresh_tokens SET rotated_at = ?2, successor_sealed = ?3 WHERE id = ?1";
// Clears only the sealed pair. The row and its rotated_at stay, so a token presented after the
// grace window still shows as exchanged.
constexpr std::string_view kForgetSuccessors =
    "UPDATE refresh_tokens SET successor_sealed = NULL WHERE successor_sealed IS NOT NULL AND rotated_at <= "
    "?1";
constexpr std::string_view kFindAccess =
    "SELECT f.user_id, a.family_id, a.expires_at FROM access_tokens a "
    "JOIN token_families f ON f.id = a.family_id WHERE a.token_hash = ?1 AND f.revoked_at IS NULL";
// The test on revoked_at keeps the time and reason of the first revocation when a family is
// revoked again.
constexpr std::string_view kRevokeFamily =
    "UPDATE token_families SET revoked_at = ?2, revoked_reason = ?3 WHERE id = ?1 AND revoked_at IS NULL";
constexpr std::string_view kDeleteFamilyAccess = "DELETE FROM access_tokens WHERE family_id = ?1";
constexpr std::string_view kRevokeUserFamilies =
    "UPDATE token_families SET revoked_at = ?2, revoked_reason = ?3 WHERE user_id = ?1 AND revoked_at IS "
    "NULL";
constexpr std::string_view kDeleteUserAccess =
    "DELETE FROM access_tokens WHERE family_id IN (SELECT id FROM token_families WHERE user_id = ?1)";
constexpr std::string_view kPurgeAccess = "DELETE FROM access_tokens WHERE expires_at <= ?1";
constexpr std::string_view kPurgeRefresh = "DELETE FROM refresh_tokens WHERE expires_at <= ?1";
constexpr std::string_view kPurgeFamilies =
    "DELETE FROM token_families WHERE NOT EXISTS "
    "(SELECT 1 FROM refresh_tokens r WHERE r.family_id = token_families.id)";

}  // namespace

// The new id is read from the connection, which remembers only its latest insert, so no other
// insert may come between the two calls.
vmr::Result<std::int64_t> insert_family(db::Connection& connection, std::int64_t user_id, ClientKind client,
                                        std::int64_t now) {
  if (vmr::Status done = db::run_sql(connection, kInsertFamily, user_id, client_name(client), now); !done) {
    return done.error();
  }
  return static_cast<std::int64_t>(sqlite3_last_insert_rowid(connection.handle()));
}

vmr::Status insert_refresh_token(db::Connection& connection, std::int64_t family_id, std::string_view hash,
                                 std::int64_t issued_at, std::int64_t expires_at) {
  return db::run_sql(connection, kInsertRefresh, family_id, hash, issued_at, expires_at);
}

vmr::Status insert_access_token(db::Connection& connection, std::int64_t family_id, std::string_view hash,
                                std::int64_t expires_at) {
  return db::run_sql(connection, kInsertAccess, family_id, hash, expires_at);
}

// A missing row is a successful result holding an empty optional; an error means the query itself
// failed. The column numbers below follow the order of the SELECT list in kFindRefresh, so change
// both together.
vmr::Result<std::optional<RefreshTokenRecord>> find_refresh_token(db::Connection& connection,
                                                                  std::string_view hash) {
  vmr::Result<db::Statement> statement = db::prepare_bound(connection, kFindRefresh, hash);
  if (!statement) return statement.error();
  vmr::Result<bool> row = statement.value().step();
  if (!row) return row.error();
  if (!row.value()) return std::optional<RefreshTokenRecord>();
  const db::Statement& found = statement.value();
  RefreshTokenRecord record;
  record.id = found.integer(0);
  record.family_id = found.integer(1);
  record.user_id = found.integer(2);
  // A stored client name that does not parse counts as desktop rather than failing the lookup.
  record.client = parse_client(found.text(3)).value_or(ClientKind::desktop);
  record.expires_at = found.integer(4);
  record.rotated = found.integer(5) != 0;
  record.family_revoked = found.integer(6) != 0;
  record.rotated_at = found.integer(7);
  // NULL stays an empty optional, which tells a token with no sealed pair from one that has it.
  if (!found.is_null(8)) record.successor_sealed = found.text(8);
  return std::optional<RefreshTokenRecord>(record);
}

vmr::Status mark_rotated(db::Connection& connection, std::int64_t token_id, std::int64_t now,
                         std::string_view successor_sealed) {
  return db::run_sql(connection, kMarkRotated, token_id, now, successor_sealed);
}

// The bound is inclusive: with before at 970, a pair exchanged at 970 is forgotten and one
// exchanged at 971 is kept.
vmr::Status forget_successors(db::Connection& connection, std::int64_t before) {
  return db::run_sql(connection, kForgetSuccessors, before);
}

vmr::Result<std::optional<AccessTokenRecord>> find_access_token(db::Connection& connection,
                                                                std::string_view hash) {
  vmr::Result<db::Statement> statement = db::prepare_bound(connection, kFindAccess, hash);
  if (!statement) return statement.error();
  vmr::Result<bool> row = statement.value().step();
  if (!row) return row.error();
  if (!row.value()) return std::optional<AccessTokenRecord>();
  const db::Statement& found = statement.value();
  return std::optional<AccessTokenRecord>(
      AccessTokenRecord{found.integer(0), found.integer(1), found.integer(2)});
}

// On a repeated call the update matches no row, yet the delete still runs. If the delete fails,
// the mark is already made, and only a rollback by the caller undoes it.
vmr::Status revoke_family(db::Connection& connection, std::int64_t family_id, std::int64_t now,
                          std::string_view reason) {
  if (vmr::Status done = db::run_sql(connection, kRevokeFamily, family_id, now, reason); !done) return done;
  return db::run_sql(connection, kDeleteFamilyAccess, family_id);
}

vmr::Status revoke_user_families(db::Connection& connection, std::int64_t user_id, std::int64_t now,
                                 std::string_view reason) {
  if (vmr::Status done = db::run_sql(connection, kRevokeUserFamilies, user_id, now, reason); !done)
    return done;
  return db::run_sql(connection, kDeleteUserAccess, user_id);
}

// Refresh tokens must go before families, because a family is dropped once it has no refresh row
// left. A revoked family therefore stays until its last refresh token expires. A token whose
// expires_at equals now is already expired here.
vmr::Status purge_expired_tokens(db::Connection& connection, std::int64_t now) {
  if (vmr::Status done = db::run_sql(connection, kPurgeAccess, now); !done) return done;
  if (vmr::Status done = db::run_sql(connection, kPurgeRefresh, now); !done) return done;
  return db::run_sql(connection, kPurgeFamilies);
}

}  // namespace vmr::service::accounts
