// Sign-in sessions: the tokens a signed-in client holds, their renewal and their end.
//
// A sign-in is a token family. It starts with one refresh token and one access token; every renewal
// exchanges the refresh token for a new pair and marks the old one rotated. A rotated token
// presented again means two parties hold the family's tokens (one of them stolen), so the whole
// family is revoked: both must sign in again. Tokens are 32 random bytes; only keyed hashes of them
// are stored.
//
// Except during a short grace window after the exchange: two tabs or windows of one sign-in that
// renew at the same moment present the same token, and the later one must not end the sign-in. For
// that window the exchanged token gives back the very pair it was exchanged for. The pair is kept
// sealed under a key derived (with the service secret) from the exchanged token itself, which is
// stored only as a hash: neither the database nor its copies can open it. Handing out the same pair,
// rather than a second live token, keeps the family a single chain, so reuse detection still holds
// for whoever renews next.
//
// The web's refresh token travels only in an HttpOnly cookie, the desktop's and the Word add-in's
// only in JSON bodies; a token arriving the other way is refused, so a refresh cookie can never be
// turned into a token that scripts read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/rules.h"
#include "accounts/settings.h"
#include "accounts/token_store.h"
#include "accounts/user.h"
#include "common/clock.h"
#include "db/database.h"
#include "http/problem.h"
#include "security/keyed_hash.h"

namespace vmr::service::accounts {

struct IssuedTokens {
  std::string access_token;
  std::string refresh_token;
  std::int64_t access_expires_in = 0;   // seconds
  std::int64_t refresh_expires_in = 0;  // seconds
  ClientKind client = ClientKind::desktop;
};

// How a refresh token reached the service.
enum class Carrier { cookie, body };

// The carrier a client's refresh token must use: the cookie for the web, the body otherwise.
Carrier carrier_for(ClientKind client);

class Sessions {
 public:
  // All references must outlive this object.
  Sessions(db::Database& database, const common::Clock& clock, const security::KeyedHasher& hasher,
           const AccountSettings& settings)
      : database_(database), clock_(clock), hasher_(hasher), settings_(settings) {}

  // Inside the caller's transaction: starts a sign-in for the user and issues its first tokens.
  vmr::Result<IssuedTokens> open(db::Connection& connection, std::int64_t user_id, ClientKind client);

  // Exchanges a refresh token for a new pair. 401 when the token is unknown, expired, of an ended
  // sign-in or came by the wrong carrier; 401 too when it was already exchanged before the grace
  // window, and then the whole sign-in is revoked. Within the window: the pair it was exchanged for.
  http::Outcome<IssuedTokens> renew(std::string_view refresh_token, Carrier carrier);

  // Ends the sign-in that the refresh token, or the access token, belongs to, whatever the state of
  // the token. An unknown token is no error: there is nothing to end.
  vmr::Status close_by_refresh_token(std::string_view refresh_token);
  vmr::Status close_by_access_token(std::string_view access_token);

  // Inside the caller's transaction: ends every sign-in of the user.
  vmr::Status close_all(db::Connection& connection, std::int64_t user_id, std::string_view reason);

  // The user an access token was issued to. 401 when the token is unknown, expired, or its sign-in
  // has ended, or the account is gone.
  http::Outcome<User> authenticate(std::string_view access_token);

 private:
  vmr::Result<IssuedTokens> issue(db::Connection& connection, std::int64_t family_id, ClientKind client,
                                  std::int64_t now);
  std::optional<IssuedTokens> successor_within_grace(const RefreshTokenRecord& token,
                                                     std::string_view refresh_token, std::int64_t now) const;
  std::string hash_refresh(std::string_view token) const { return hasher_.hash("refresh", token); }
  // Never equal to the stored hash, which is taken in another domain.
  std::string successor_key(std::string_view token) const { return hasher_.hash("refresh-successor", token); }
  std::string hash_access(std::string_view token) const { return hasher_.hash("access", token); }

  db::Database& database_;
  const common::Clock& clock_;
  const security::KeyedHasher& hasher_;
  const AccountSettings& settings_;
};

}  // namespace vmr::service::accounts
