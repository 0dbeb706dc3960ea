/*
 * Keeps sign-ins alive through pairs of access and refresh tokens that belong to a family, one
 * family per sign-in. Opening creates the family and its first pair; renewing swaps a refresh
 * token for a new pair in the same family and marks the old one as rotated. A rotated token that
 * comes back gets the same pair again within a grace period, and after it costs the whole family.
 * Tokens are looked up by hash, and signing out revokes the family, whichever of its tokens was
 * presented.
 */
#include "accounts/sessions.h"

#include "accounts/token_store.h"
#include "accounts/user_store.h"
#include "db/transaction.h"
#include "security/random.h"
#include "security/sealed_box.h"

namespace vmr::service::accounts {
namespace {

constexpr std::string_view kSignInEnded = "登录状态已失效，请重新登录";
// Between the access and the refresh token in a sealed pair; base64url never holds it.
constexpr char kPairSeparator = ' ';

http::Problem unauthorized(std::string_view detail) {
  return http::Problem{401, std::string(detail), {{"WWW-Authenticate", "Bearer"}}, false};
}

}  // namespace

// renew compares this with how the token arrived, so a web client's token is refused when sent in
// a body and the other clients' when sent as a cookie.
Carrier carrier_for(ClientKind client) { return client == ClientKind::web ? Carrier::cookie : Carrier::body; }

// Works on the caller's connection and doesn't commit, so the family and its first pair stand or
// fall with the caller's transaction.
vmr::Result<IssuedTokens> Sessions::open(db::Connection& connection, std::int64_t user_id,
                                         ClientKind client) {
  std::int64_t now = clock_.unix_seconds();
  if (vmr::Status purged = purge_expired_tokens(connection, now); !purged) return purged.error();
  vmr::Result<std::int64_t> family = insert_family(connection, user_id, client, now);
  if (!family) return family.error();
  return issue(connection, family.value(), client, now);
}

vmr::Result<IssuedTokens> Sessions::issue(db::Connection& connection, std::int64_t family_id,
                                          ClientKind client, std::int64_t now) {
  // These are the plain tokens; the two inserts below receive only their hashes, so the caller has
  // to pass this pair on.
  IssuedTokens tokens{security::random_token(), security::random_token(), settings_.access_token_seconds,
                      settings_.refresh_token_seconds, client};
  if (vmr::Status stored = insert_refresh_token(connection, family_id, hash_refresh(tokens.refresh_token),
                                                now, now + settings_.refresh_token_seconds);
      !stored) {
    return stored.error();
  }
  if (vmr::Status stored = insert_access_token(connection, family_id, hash_access(tokens.access_token),
                                               now + settings_.access_token_seconds);
      !stored) {
    return stored.error();
  }
  return tokens;
}

http::Outcome<IssuedTokens> Sessions::renew(std::string_view refresh_token, Carrier carrier) {
  std::int64_t now = clock_.unix_seconds();
  std::string hash = hash_refresh(refresh_token);
  return database_.with_connection([&](db::Connection& connection) -> http::Outcome<IssuedTokens> {
    vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
    if (!transaction) return http::internal_error(transaction.error(), "renewing a sign-in");
    if (vmr::Status forgotten = forget_successors(connection, now - settings_.renewal_grace_seconds);
        !forgotten) {
      return http::internal_error(forgotten.error(), "renewing a sign-in");
    }
    vmr::Result<std::optional<RefreshTokenRecord>> found = find_refresh_token(connection, hash);
    if (!found) return http::internal_error(found.error(), "renewing a sign-in");
    if (!found.value()) return unauthorized(kSignInEnded);
    const RefreshTokenRecord& token = *found.value();
    // Revoked, expired and wrongly carried tokens get the same answer as an unknown one, so the
    // reply doesn't tell them apart.
    if (token.family_revoked || now >= token.expires_at || carrier_for(token.client) != carrier) {
      return unauthorized(kSignInEnded);
    }
    if (token.rotated) {
      // A client whose answer got lost, or that sent two renewals at once, comes back with the old
      // token. Within the grace period it gets the pair already issued, so no second branch of the
      // family arises.
      if (std::optional<IssuedTokens> same = successor_within_grace(token, refresh_token, now)) {
        if (vmr::Status committed = transaction.value().commit(); !committed) {
          return http::internal_error(committed.error(), "renewing a sign-in");
        }
        return std::move(*same);
      }
      if (vmr::Status revoked = revoke_family(connection, token.family_id, now, "refresh token reused");
          !revoked) {
        return http::internal_error(revoked.error(), "revoking a sign-in");
      }
      // The revocation must be committed although the answer is a refusal; returning first would
      // leave the family in force.
      if (vmr::Status committed = transaction.value().commit(); !committed) {
        return http::internal_error(committed.error(), "revoking a sign-in");
      }
      return unauthorized(kSignInEnded);
    }
    vmr::Result<IssuedTokens> issued = issue(connection, token.family_id, token.client, now);
    if (!issued) return http::internal_error(issued.error(), "renewing a sign-in");
    // The key is derived from the old refresh token, so the pair can be unsealed when a client
    // presents that token again.
    std::string sealed =
        security::seal(successor_key(refresh_token),
                       issued.value().access_token + kPairSeparator + issued.value().refresh_token);
    // Shares the transaction with the new pair: the old token is either rotated with its successor
    // stored or, if a step fails, left as it was.
    if (vmr::Status rotated = mark_rotated(connection, token.id, now, sealed); !rotated) {
      return http::internal_error(rotated.error(), "renewing a sign-in");
    }
    if (vmr::Status committed = transaction.value().commit(); !committed) {
      return http::internal_error(committed.error(), "renewing a sign-in");
    }
    return std::move(issued).value();
  });
}

// nullopt makes renew treat the token as reused and revoke its family, also when the sealed pair
// can't be opened. With an exchange at 1000 and a grace of 30, a repeat at 1029 is served and one
// at 1030 isn't.
std::optional<IssuedTokens> Sessions::successor_within_grace(const RefreshTokenRecord& token,
                                                             std::string_view refresh_token,
                                                             std::int64_t now) const {
  if (!token.successor_sealed || now >= token.rotated_at + settings_.renewal_grace_seconds)
    return std::nullopt;
  std::optional<std::string> pair =
      security::open_sealed(successor_key(refresh_token), *token.successor_sealed);
  if (!pair) return std::nullopt;
  std::size_t separator = pair->find(kPairSeparator);
  if (separator == std::string::npos) return std::nullopt;
  // The pair was issued at the exchange: its lifetimes run from then.
  std::int64_t age = now - token.rotated_at;
  // With access tokens living 900 seconds, a repeat 20 seconds after the exchange reports 880.
  return IssuedTokens{pair->substr(0, separator), pair->substr(separator + 1),
                      settings_.access_token_seconds - age, settings_.refresh_token_seconds - age,
                      token.client};
}

vmr::Status Sessions::close_by_refresh_token(std::string_view refresh_token) {
  std::string hash = hash_refresh(refresh_token);
  return database_.with_connection([&](db::Connection& connection) -> vmr::Status {
    vmr::Result<std::optional<RefreshTokenRecord>> found = find_refresh_token(connection, hash);
    if (!found) return found.error();
    // An unknown token counts as signed out already, so the call succeeds without a change.
    if (!found.value()) return vmr::Ok{};
    return revoke_family(connection, found.value()->family_id, clock_.unix_seconds(), "signed out");
  });
}

vmr::Status Sessions::close_by_access_token(std::string_view access_token) {
  std::string hash = hash_access(access_token);
  return database_.with_connection([&](db::Connection& connection) -> vmr::Status {
    vmr::Result<std::optional<AccessTokenRecord>> found = find_access_token(connection, hash);
    if (!found) return found.error();
    if (!found.value()) return vmr::Ok{};
    return revoke_family(connection, found.value()->family_id, clock_.unix_seconds(), "signed out");
  });
}

// Uses the caller's connection, so the revocation can be committed together with the change that
// calls for it.
vmr::Status Sessions::close_all(db::Connection& connection, std::int64_t user_id, std::string_view reason) {
  return revoke_user_families(connection, user_id, clock_.unix_seconds(), reason);
}

http::Outcome<User> Sessions::authenticate(std::string_view access_token) {
  std::string hash = hash_access(access_token);
  std::int64_t now = clock_.unix_seconds();
  return database_.with_connection([&](db::Connection& connection) -> http::Outcome<User> {
    vmr::Result<std::optional<AccessTokenRecord>> found = find_access_token(connection, hash);
    if (!found) return http::internal_error(found.error(), "checking an access token");
    // The expiry is tested here because expired rows can stay in the table until the next open
    // purges them.
    if (!found.value() || now >= found.value()->expires_at) return unauthorized("登录已过期，请重新登录");
    vmr::Result<std::optional<User>> user = find_user_by_id(connection, found.value()->user_id);
    if (!user) return http::internal_error(user.error(), "checking an access token");
    if (!user.value()) return unauthorized("登录已过期，请重新登录");
    return std::move(*user.value());
  });
}

}  // namespace vmr::service::accounts
