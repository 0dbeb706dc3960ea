// Accounts: registration, password reset, sign-in and the demo account. The rules live here and
// decide the HTTP status of every refusal; the API module only reads requests and writes answers.
//
// Thread-safe: every operation takes the database for a short transaction and does its slow parts
// (password hashing, mail delivery) outside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/email_codes.h"
#include "accounts/rules.h"
#include "accounts/sessions.h"
#include "accounts/settings.h"
#include "accounts/user.h"
#include "common/clock.h"
#include "db/database.h"
#include "http/problem.h"
#include "mail/delivery_queue.h"
#include "security/keyed_hash.h"
#include "security/password_hasher.h"

namespace vmr::service::accounts {

struct RegisterOptions {
  bool email_verification = false;
  bool password_reset = true;
};

// Fields as the client sent them; checking them is the operation's job.
struct Registration {
  std::string email;
  std::string password;
  std::string full_name;
  std::string code;
  std::string client_ip;
};

struct PasswordReset {
  std::string email;
  std::string code;
  std::string new_password;
  std::string client_ip;
};

struct SignIn {
  std::string email;
  std::string password;
  ClientKind client = ClientKind::desktop;
  std::string client_ip;
};

struct DemoAccount {
  std::string email;
  // Set only when the account was created just now: the one time the password is known.
  std::optional<std::string> password;
};

inline constexpr const char* kDemoEmail = "demo@vellumora.local";

class Accounts {
 public:
  // All references must outlive this object.
  Accounts(db::Database& database, const common::Clock& clock, security::KeyedHasher hasher,
           security::PasswordHasher& passwords, mail::DeliveryQueue& mail, AccountSettings settings);
  Accounts(const Accounts&) = delete;
  Accounts& operator=(const Accounts&) = delete;

  RegisterOptions register_options() const;

  // 400 when registration needs no code (there is nothing to send it for); 409 when the address
  // already has an account (an answer counted against the daily checks, see code_caps.h, and 429
  // once they are used up); else as EmailCodes::send.
  http::Outcome<SentCode> send_registration_code(std::string_view email, std::string_view client_ip);
  // 403 when password reset is off. An address without an account gets the same answer as one with
  // (and the same limits), in the same time, but no mail, so that the form does not reveal who has
  // an account.
  http::Outcome<SentCode> send_reset_code(std::string_view email, std::string_view client_ip);

  // Creates the account (201 for the caller to give). 400 for a bad field or code, 409 when the
  // address is taken, 429 when the daily checks are used up or the password hasher is busy. Every
  // cheap check (fields, caps, address, code) comes before the slow password hash. Nothing is
  // stored on any refusal, except a wrong code's attempt count and the daily count.
  http::Outcome<User> register_user(const Registration& registration);
  // Sets the new password and ends every sign-in of the account. 403 when reset is off; 400 for a
  // bad field or code (an address without an account behaves like one with a wrong code); 429 as
  // for registration. The code is checked before the password is hashed.
  http::Outcome<vmr::Ok> reset_password(const PasswordReset& reset);

  // Checks the password and opens a sign-in. 401 "邮箱或密码错误" for an unknown address and for a
  // wrong password alike, after the same work; 429 (with Retry-After) while the address waits after
  // recent failures or the client address has too many (see sign_in_throttle.h), and when the
  // password hasher is busy; 400 for a malformed address or an empty password.
  http::Outcome<IssuedTokens> sign_in(const SignIn& sign_in);

  Sessions& sessions() { return sessions_; }
  // The keyed hash of the database, for other secrets the service must recognise but never keep.
  const security::KeyedHasher& hasher() const { return hasher_; }

  // Makes sure the demo account exists; creates it with a random password when it does not.
  vmr::Result<DemoAccount> ensure_demo_account();
  // Gives the existing demo account a new random password (returned) and ends its sign-ins. Fails
  // when the account does not exist.
  vmr::Result<DemoAccount> reset_demo_password();

 private:
  struct CheckedRegistration {
    std::string email;
    std::string full_name;
    std::string password;
    std::optional<std::string> code;  // set when registration needs one
  };

  http::Outcome<CheckedRegistration> check_registration(const Registration& registration) const;
  // Inside the caller's transaction.
  http::Outcome<User> store_account(db::Connection& connection, const CheckedRegistration& account,
                                    const std::string& password_hash);
  // Inside the caller's transaction: sets the password and ends every sign-in of the account.
  http::Outcome<vmr::Ok> store_new_password(db::Connection& connection, const std::string& email,
                                            const std::string& password_hash);
  http::Outcome<vmr::Ok> check_throttle(const std::string& email, const std::string& client_ip);
  // Hashes a new password, or 429 when too many hashes wait already.
  http::Outcome<std::string> hash_new_password(const std::string& password);
  http::Outcome<IssuedTokens> finish_sign_in(const std::string& email, const std::string& client_ip,
                                             std::optional<std::int64_t> user_id, ClientKind client);

  db::Database& database_;
  const common::Clock& clock_;
  security::KeyedHasher hasher_;
  security::PasswordHasher& passwords_;
  AccountSettings settings_;
  EmailCodes codes_;
  Sessions sessions_;
};

}  // namespace vmr::service::accounts
