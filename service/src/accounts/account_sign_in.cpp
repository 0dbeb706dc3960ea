// Accounts: sign-in with its slow-down, and the admission to password hashing that every operation
// which hashes goes through.
#include "accounts/accounts.h"
#include "accounts/login_failure_store.h"
#include "accounts/sign_in_throttle.h"
#include "accounts/user_store.h"
#include "db/transaction.h"

namespace vmr::service::accounts {
namespace {

// One text serves both an unknown address and a wrong password, so the answer does not show which
// of the two it was.
constexpr std::string_view kWrongCredentials = "邮箱或密码错误";

http::Problem passwords_busy() {
  return http::Problem{429, "服务器繁忙，请稍后重试", {{"Retry-After", "5"}}, false};
}

}  // namespace

// Admission comes first, so a request that finds the queue full gets its 429 without starting the
// slow hash. The admission stays in scope until the hash is done.
http::Outcome<std::string> Accounts::hash_new_password(const std::string& password) {
  std::optional<security::PasswordHasher::Admission> admitted = passwords_.admit();
  if (!admitted) return passwords_busy();
  vmr::Result<std::string> hash = passwords_.hash(*admitted, password);
  if (!hash) return http::internal_error(hash.error(), "hashing a password");
  return std::move(hash).value();
}

// Takes a connection for this check alone, so none is held while the password is verified later in
// sign_in.
http::Outcome<vmr::Ok> Accounts::check_throttle(const std::string& email, const std::string& client_ip) {
  std::int64_t now = clock_.unix_seconds();
  return database_.with_connection([&](db::Connection& connection) {
    return check_sign_in_throttle(connection, settings_.throttling, email, client_ip, now);
  });
}

// Runs from cheap to costly: field checks, throttle, account lookup, password check, then
// finish_sign_in for the writes. A refusal before that last step records no failed attempt.
http::Outcome<IssuedTokens> Accounts::sign_in(const SignIn& request) {
  http::Outcome<std::string> email = normalize_email(request.email);
  if (!email) return std::move(email).problem();
  if (request.password.empty()) return http::bad_request("请输入密码");
  if (http::Outcome<vmr::Ok> allowed = check_throttle(email.value(), request.client_ip); !allowed) {
    return std::move(allowed).problem();
  }
  // The record is copied out of the callback, so the connection is not in use during the slow
  // check below. A missing account is an empty optional here, not an error.
  http::Outcome<std::optional<UserRecord>> record =
      database_.with_connection([&](db::Connection& connection) -> http::Outcome<std::optional<UserRecord>> {
        vmr::Result<std::optional<UserRecord>> found = find_user_by_email(connection, email.value());
        if (!found) return http::internal_error(found.error(), "signing in");
        return std::move(found).value();
      });
  if (!record) return std::move(record).problem();

  // Asked for whether or not the account exists, so a busy answer does not depend on the address.
  std::optional<security::PasswordHasher::Admission> admitted = passwords_.admit();
  if (!admitted) return passwords_busy();
  // An unknown address costs the same hash check as a wrong password, so timing tells nothing.
  const std::optional<UserRecord>& user = record.value();
  bool matches = user ? passwords_.verify(*admitted, user->password_hash, request.password)
                      : passwords_.verify_missing(*admitted, request.password);
  std::optional<std::int64_t> user_id;
  // Reading user here relies on verify_missing answering false, because user is empty in that
  // case.
  if (matches) user_id = user->user.id;
  return finish_sign_in(email.value(), request.client_ip, user_id, request.client);
}

// An empty user_id means the password check failed. Both results are written in one transaction,
// opened only after the slow check has ended.
http::Outcome<IssuedTokens> Accounts::finish_sign_in(const std::string& email, const std::string& client_ip,
                                                     std::optional<std::int64_t> user_id, ClientKind client) {
  std::int64_t now = clock_.unix_seconds();
  return database_.with_connection([&](db::Connection& connection) -> http::Outcome<IssuedTokens> {
    vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
    if (!transaction) return http::internal_error(transaction.error(), "signing in");
    // Old failures are purged as part of a finished attempt, whether it succeeded or not, so the
    // table needs no separate cleanup for this.
    if (vmr::Status purged =
            purge_login_failures(connection, login_failures_kept_after(settings_.throttling, now));
        !purged) {
      return http::internal_error(purged.error(), "signing in");
    }
    if (!user_id) {
      if (vmr::Status recorded = record_login_failure(connection, email, client_ip, now); !recorded) {
        return http::internal_error(recorded.error(), "signing in");
      }
      // The refusal must still commit: without it the failure just recorded would be lost and the
      // throttle would never see it.
      if (vmr::Status committed = transaction.value().commit(); !committed) {
        return http::internal_error(committed.error(), "signing in");
      }
      return http::Problem{401, std::string(kWrongCredentials), {}, false};
    }
    // Clears by address only and shares the transaction with the new session. If opening the
    // session fails, the earlier failures still count.
    if (vmr::Status cleared = clear_login_failures(connection, email); !cleared) {
      return http::internal_error(cleared.error(), "signing in");
    }
    vmr::Result<IssuedTokens> tokens = sessions_.open(connection, *user_id, client);
    if (!tokens) return http::internal_error(tokens.error(), "signing in");
    if (vmr::Status committed = transaction.value().commit(); !committed) {
      return http::internal_error(committed.error(), "signing in");
    }
    return std::move(tokens).value();
  });
}

}  // namespace vmr::service::accounts
