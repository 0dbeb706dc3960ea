// The sign-in tables: token families, refresh tokens and access tokens. Named statements, run on a
// connection the caller holds. Tokens are passed in already hashed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/rules.h"
#include "core/result.h"
#include "db/connection.h"

namespace vmr::service::accounts {

struct RefreshTokenRecord {
  std::int64_t id = 0;
  std::int64_t family_id = 0;
  std::int64_t user_id = 0;
  ClientKind client = ClientKind::desktop;
  std::int64_t expires_at = 0;
  bool rotated = false;         // already exchanged for a newer token
  bool family_revoked = false;  // the sign-in has ended
  std::int64_t rotated_at = 0;  // when it was exchanged; 0 while it is not
  // The pair it was exchanged for, sealed (see Sessions); kept only during the grace window.
  std::optional<std::string> successor_sealed;
};

struct AccessTokenRecord {
  std::int64_t user_id = 0;
  std::int64_t family_id = 0;
  std::int64_t expires_at = 0;
};

vmr::Result<std::int64_t> insert_family(db::Connection& connection, std::int64_t user_id, ClientKind client,
                                        std::int64_t now);
vmr::Status insert_refresh_token(db::Connection& connection, std::int64_t family_id, std::string_view hash,
                                 std::int64_t issued_at, std::int64_t expires_at);
vmr::Status insert_access_token(db::Connection& connection, std::int64_t family_id, std::string_view hash,
                                std::int64_t expires_at);

// Any stored refresh token with that hash, whatever its state; nullopt when there is none.
vmr::Result<std::optional<RefreshTokenRecord>> find_refresh_token(db::Connection& connection,
                                                                  std::string_view hash);
// Marks the token exchanged at `now` for the pair sealed in `successor_sealed`.
vmr::Status mark_rotated(db::Connection& connection, std::int64_t token_id, std::int64_t now,
                         std::string_view successor_sealed);
// Forgets the sealed successors of tokens exchanged at or before `before`.
vmr::Status forget_successors(db::Connection& connection, std::int64_t before);

// The access token with that hash, only while its family is not revoked (expiry is the caller's
// test, against its clock).
vmr::Result<std::optional<AccessTokenRecord>> find_access_token(db::Connection& connection,
                                                                std::string_view hash);

// Ends a sign-in: marks the family revoked and deletes its access tokens. Idempotent.
vmr::Status revoke_family(db::Connection& connection, std::int64_t family_id, std::int64_t now,
                          std::string_view reason);
// Ends every sign-in of a user.
vmr::Status revoke_user_families(db::Connection& connection, std::int64_t user_id, std::int64_t now,
                                 std::string_view reason);

// Deletes expired access and refresh tokens, and families left with no refresh token.
vmr::Status purge_expired_tokens(db::Connection& connection, std::int64_t now);

}  // namespace vmr::service::accounts
