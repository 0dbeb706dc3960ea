/*
 * Carries out registration, password reset and the upkeep of the demo account, arranged so that
 * the slow password hash runs outside any transaction. Registration and reset first validate
 * fields, count the attempt and check the code, then hash, then open one transaction that redeems
 * the code, writes the result and commits. Because the data can change during the hash, the facts
 * a write depends on are checked again inside that transaction. Leaving a transaction without a
 * commit drops its writes, so a refusal commits only where an attempt count has to survive.
 */
#include "accounts/accounts.h"

#include "accounts/login_failure_store.h"
#include "accounts/user_store.h"
#include "db/transaction.h"
#include "security/random.h"

namespace vmr::service::accounts {
namespace {

constexpr std::size_t kDemoPasswordLength = 16;
constexpr const char* kDemoName = "演示用户";

http::Problem storage_failure(const vmr::Error& error, std::string_view what) {
  return http::internal_error(error, what);
}

// Whether an account has the address; for the checks made before the slow password hash.
http::Outcome<bool> address_taken(db::Database& database, const std::string& email) {
  // The answer holds only for the moment of the lookup, as the connection is given back at once.
  // Code that inserts an account must look again inside its own transaction.
  return database.with_connection([&](db::Connection& connection) -> http::Outcome<bool> {
    vmr::Result<std::optional<UserRecord>> found = find_user_by_email(connection, email);
    if (!found) return storage_failure(found.error(), "looking up an account");
    return found.value().has_value();
  });
}

// Shared by the early lookup and the one inside the transaction, so a client that loses a race
// sees the same 409 as one that came late.
http::Problem address_in_use() { return http::Problem{409, "该邮箱已注册，请直接登录", {}, false}; }

// Keeps both forms together: the hash goes into the database, the plain password goes back to the
// caller, who cannot get it from the database later.
struct DemoPassword {
  std::string password;
  std::string hash;
};

// Reports a full hashing queue as a plain error rather than an HTTP problem, since the demo
// operations return vmr::Result. Callers run it before opening their transaction.
vmr::Result<DemoPassword> new_demo_password(security::PasswordHasher& passwords) {
  std::optional<security::PasswordHasher::Admission> admitted = passwords.admit();
  if (!admitted) return vmr::Error{"cannot hash the demo password: too many password hashes are waiting"};
  std::string password = security::random_password(kDemoPasswordLength);
  vmr::Result<std::string> hash = passwords.hash(*admitted, password);
  if (!hash) return hash.error();
  return DemoPassword{std::move(password), std::move(hash).value()};
}

}  // namespace

// codes_ and sessions_ are built from the members, not the parameters: hasher has already been
// moved from by then. Members are initialised in the order of their declaration, so database_,
// clock_, hasher_ and settings_ must stay declared above these two.
Accounts::Accounts(db::Database& database, const common::Clock& clock, security::KeyedHasher hasher,
                   security::PasswordHasher& passwords, mail::DeliveryQueue& mail, AccountSettings settings)
    : database_(database),
      clock_(clock),
      hasher_(std::move(hasher)),
      passwords_(passwords),
      settings_(settings),
      codes_(database_, clock_, hasher_, mail, settings_),
      sessions_(database_, clock_, hasher_, settings_) {}

RegisterOptions Accounts::register_options() const {
  return {settings_.require_registration_code, settings_.password_reset};
}

// Unlike the reset form, this one openly says that an address is taken, which is why that answer
// has a cost in daily checks.
http::Outcome<SentCode> Accounts::send_registration_code(std::string_view raw_email,
                                                         std::string_view client_ip) {
  if (!settings_.require_registration_code) return http::bad_request("当前注册无需邮箱验证码");
  http::Outcome<std::string> email = normalize_email(raw_email);
  if (!email) return std::move(email).problem();
  http::Outcome<bool> taken = address_taken(database_, email.value());
  if (!taken) return std::move(taken).problem();
  if (taken.value()) {
    // Each "already registered" tells whether an address has an account: they are counted.
    if (http::Outcome<vmr::Ok> counted = codes_.take_check(email.value(), client_ip); !counted) {
      return std::move(counted).problem();
    }
    return address_in_use();
  }
  // The last argument is true because the address is known to be free here, so the code should
  // really be mailed. send_reset_code passes false for an address without an account.
  return codes_.send(email.value(), client_ip, CodePurpose::registration, true);
}

http::Outcome<SentCode> Accounts::send_reset_code(std::string_view raw_email, std::string_view client_ip) {
  if (!settings_.password_reset) return http::Problem{403, "当前服务未开放找回密码", {}, false};
  http::Outcome<std::string> email = normalize_email(raw_email);
  if (!email) return std::move(email).problem();
  http::Outcome<bool> known = address_taken(database_, email.value());
  if (!known) return std::move(known).problem();
  // An unknown address is not refused here. It goes through the same call with false, which keeps
  // the answer alike while no mail goes out.
  return codes_.send(email.value(), client_ip, CodePurpose::password_reset, known.value());
}

// Works in two stages. The first rejects what it can before the hash; the second, in one
// transaction, redeems the code and stores the account, so that both happen or neither does.
http::Outcome<User> Accounts::register_user(const Registration& registration) {
  http::Outcome<CheckedRegistration> checked = check_registration(registration);
  if (!checked) return std::move(checked).problem();
  // Counted before the lookup, because the 409 below reveals that an account exists. Malformed
  // fields have already returned and use up no check.
  if (http::Outcome<vmr::Ok> counted = codes_.take_check(checked.value().email, registration.client_ip);
      !counted) {
    return std::move(counted).problem();
  }
  http::Outcome<bool> taken = address_taken(database_, checked.value().email);
  if (!taken) return std::move(taken).problem();
  if (taken.value()) return address_in_use();
  if (checked.value().code) {
    // This early check only spares the cost of a hash for a bad code. It does not settle the
    // matter: redeem decides again inside the transaction, as the code may have been used or
    // replaced meanwhile.
    http::Outcome<vmr::Ok> valid =
        codes_.check(checked.value().email, CodePurpose::registration, *checked.value().code);
    if (!valid) return std::move(valid).problem();
  }

  http::Outcome<std::string> hash = hash_new_password(checked.value().password);
  if (!hash) return std::move(hash).problem();
  return database_.with_connection([&](db::Connection& connection) -> http::Outcome<User> {
    vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
    if (!transaction) return storage_failure(transaction.error(), "registering");
    if (checked.value().code) {
      // Redeeming shares the transaction with the insert, so a code is not spent on an account
      // that was never stored.
      http::Outcome<vmr::Ok> redeemed =
          codes_.redeem(connection, checked.value().email, CodePurpose::registration, *checked.value().code);
      if (!redeemed) {
        (void)transaction.value().commit();  // keeps the attempt count
        return std::move(redeemed).problem();
      }
    }
    http::Outcome<User> created = store_account(connection, checked.value(), hash.value());
    // Returns without a commit, which also undoes the redemption. For example, if two requests for
    // one address both pass the early lookup, the later one finds the account in store_account,
    // gets 409 and leaves nothing behind.
    if (!created) return created;
    if (vmr::Status committed = transaction.value().commit(); !committed) {
      return storage_failure(committed.error(), "registering");
    }
    return created;
  });
}

// Returns the normalized values, and the later steps must use these rather than the raw request,
// so that lookups, codes and the stored account agree on one spelling of the address. The first
// bad field ends the check.
http::Outcome<Accounts::CheckedRegistration> Accounts::check_registration(
    const Registration& registration) const {
  http::Outcome<std::string> email = normalize_email(registration.email);
  if (!email) return std::move(email).problem();
  http::Outcome<std::string> name = normalize_full_name(registration.full_name);
  if (!name) return std::move(name).problem();
  http::Outcome<std::string> password = check_new_password(registration.password);
  if (!password) return std::move(password).problem();
  CheckedRegistration checked{
      std::move(email).value(), std::move(name).value(), std::move(password).value(), {}};
  // When no code is required, one sent by the client is ignored and code stays empty.
  // register_user takes that as its sign to skip both the check and the redemption.
  if (settings_.require_registration_code) {
    http::Outcome<std::string> code = normalize_code(registration.code);
    if (!code) return std::move(code).problem();
    checked.code = std::move(code).value();
  }
  return checked;
}

http::Outcome<User> Accounts::store_account(db::Connection& connection, const CheckedRegistration& account,
                                            const std::string& password_hash) {
  // Checked again inside the transaction: another registration may have won meanwhile.
  vmr::Result<std::optional<UserRecord>> existing = find_user_by_email(connection, account.email);
  if (!existing) return storage_failure(existing.error(), "registering");
  if (existing.value()) return address_in_use();
  vmr::Result<std::int64_t> id = insert_user(
      connection, NewUser{account.email, account.full_name, password_hash, clock_.unix_seconds()});
  if (!id) return storage_failure(id.error(), "registering");
  // Read back through the same connection, so the uncommitted row is visible and the caller gets
  // the user as stored. Finding nothing right after the insert is treated as an internal error.
  vmr::Result<std::optional<User>> created = find_user_by_id(connection, id.value());
  if (!created) return storage_failure(created.error(), "registering");
  if (!created.value()) return storage_failure(vmr::Error{"the new account is missing"}, "registering");
  return std::move(*created.value());
}

// Follows the same two stages as register_user, but never says that the address has no account:
// there is no early lookup, and such a request is expected to fail at the code.
http::Outcome<vmr::Ok> Accounts::reset_password(const PasswordReset& reset) {
  if (!settings_.password_reset) return http::Problem{403, "当前服务未开放找回密码", {}, false};
  http::Outcome<std::string> email = normalize_email(reset.email);
  if (!email) return std::move(email).problem();
  http::Outcome<std::string> code = normalize_code(reset.code);
  if (!code) return std::move(code).problem();
  http::Outcome<std::string> password = check_new_password(reset.new_password);
  if (!password) return std::move(password).problem();
  // Comes before the code is looked at, so right and wrong guesses alike use up a daily check.
  if (http::Outcome<vmr::Ok> counted = codes_.take_check(email.value(), reset.client_ip); !counted) {
    return std::move(counted).problem();
  }
  http::Outcome<vmr::Ok> valid = codes_.check(email.value(), CodePurpose::password_reset, code.value());
  if (!valid) return std::move(valid).problem();

  http::Outcome<std::string> hash = hash_new_password(password.value());
  if (!hash) return std::move(hash).problem();
  return database_.with_connection([&](db::Connection& connection) -> http::Outcome<vmr::Ok> {
    vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
    if (!transaction) return storage_failure(transaction.error(), "resetting a password");
    // Redeemed again after the hash, so two requests carrying the same code cannot both rely on
    // the early check.
    http::Outcome<vmr::Ok> redeemed =
        codes_.redeem(connection, email.value(), CodePurpose::password_reset, code.value());
    if (!redeemed) {
      (void)transaction.value().commit();  // keeps the attempt count
      return std::move(redeemed).problem();
    }
    http::Outcome<vmr::Ok> stored = store_new_password(connection, email.value(), hash.value());
    // No commit on this path: a failure halfway leaves the old password, the open sign-ins and the
    // code as they were.
    if (!stored) return stored;
    if (vmr::Status committed = transaction.value().commit(); !committed) {
      return storage_failure(committed.error(), "resetting a password");
    }
    return vmr::Ok{};
  });
}

// Shared by reset_password and reset_demo_password. It never commits, so the caller must do that
// for the new password, the ended sign-ins and the cleared failures to take effect together.
http::Outcome<vmr::Ok> Accounts::store_new_password(db::Connection& connection, const std::string& email,
                                                    const std::string& password_hash) {
  vmr::Result<std::optional<UserRecord>> user = find_user_by_email(connection, email);
  if (!user) return storage_failure(user.error(), "resetting a password");
  // Codes to addresses without an account are never delivered, so this is a lucky guess.
  if (!user.value()) return http::bad_request("验证码错误");
  std::int64_t user_id = user.value()->user.id;
  if (vmr::Status set = set_password_hash(connection, user_id, password_hash, clock_.unix_seconds()); !set) {
    return storage_failure(set.error(), "resetting a password");
  }
  // Part of the same transaction as the new password, so there is no state in which the password
  // has changed but old sign-ins go on.
  if (vmr::Status closed = sessions_.close_all(connection, user_id, "password reset"); !closed) {
    return storage_failure(closed.error(), "resetting a password");
  }
  // The owner of the address has proved it: earlier guesses at the old password no longer count.
  if (vmr::Status cleared = clear_login_failures(connection, email); !cleared) {
    return storage_failure(cleared.error(), "resetting a password");
  }
  return vmr::Ok{};
}

// Can be called repeatedly: an existing account is left untouched and the returned password is
// empty. Only the call that creates the account returns one.
vmr::Result<DemoAccount> Accounts::ensure_demo_account() {
  http::Outcome<bool> exists = address_taken(database_, kDemoEmail);
  if (!exists) return vmr::Error{"cannot look up the demo account"};
  if (exists.value()) return DemoAccount{kDemoEmail, std::nullopt};

  // Hashed before the transaction opens, so a slow hash does not hold it. If another process
  // creates the account in between, this password is simply dropped.
  vmr::Result<DemoPassword> fresh = new_demo_password(passwords_);
  if (!fresh) return fresh.error();
  return database_.with_connection([&](db::Connection& connection) -> vmr::Result<DemoAccount> {
    vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
    if (!transaction) return transaction.error();
    vmr::Result<std::optional<UserRecord>> existing = find_user_by_email(connection, kDemoEmail);
    if (!existing) return existing.error();
    // Another process seeded it meanwhile and kept its password.
    if (existing.value()) return DemoAccount{kDemoEmail, std::nullopt};
    vmr::Result<std::int64_t> id =
        insert_user(connection, NewUser{kDemoEmail, kDemoName, fresh.value().hash, clock_.unix_seconds()});
    if (!id) return id.error();
    if (vmr::Status committed = transaction.value().commit(); !committed) return committed.error();
    // Reached only after the commit, so a password is never handed out for an account that was not
    // stored.
    return DemoAccount{kDemoEmail, fresh.value().password};
  });
}

// Does no lookup of its own before hashing. A missing account shows up only in store_new_password,
// after the hash has been made.
vmr::Result<DemoAccount> Accounts::reset_demo_password() {
  vmr::Result<DemoPassword> fresh = new_demo_password(passwords_);
  if (!fresh) return fresh.error();
  return database_.with_connection([&](db::Connection& connection) -> vmr::Result<DemoAccount> {
    vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
    if (!transaction) return transaction.error();
    // Going through the shared helper also clears the failed sign-ins of the demo address, so the
    // new password is not held back by earlier wrong ones.
    http::Outcome<vmr::Ok> stored = store_new_password(connection, kDemoEmail, fresh.value().hash);
    // store_new_password answers 400 for an address without an account.
    if (!stored && stored.problem().status == 400) return vmr::Error{"there is no demo account"};
    // The helper speaks in HTTP problems, so other failures are turned into a plain error that
    // keeps only the detail text.
    if (!stored) return vmr::Error{stored.problem().detail};
    if (vmr::Status committed = transaction.value().commit(); !committed) return committed.error();
    return DemoAccount{kDemoEmail, fresh.value().password};
  });
}

}  // namespace vmr::service::accounts
