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
#include "mail/mailer.h"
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
};

struct PasswordReset {
  std::string email;
  std::string code;
  std::string new_password;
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
           security::PasswordHasher& passwords, mail::Mailer& mailer, AccountSettings settings);
  Accounts(const Accounts&) = delete;
  Accounts& operator=(const Accounts&) = delete;

  RegisterOptions register_options() const;

  // 400 when registration needs no code (there is nothing to send it for); 409 when the address
  // already has an account; else as EmailCodes::send.
  http::Outcome<SentCode> send_registration_code(std::string_view email);
  // 403 when password reset is off. An address without an account gets the same answer as one with
  // (and the same resend limit), but no mail, so that the form does not reveal who has an account.
  http::Outcome<SentCode> send_reset_code(std::string_view email);

  // Creates the account (201 for the caller to give). 400 for a bad field or code, 409 when the
  // address is taken. Nothing is stored on any refusal, except a wrong code's attempt count.
  http::Outcome<User> register_user(const Registration& registration);
  // Sets the new password and ends every sign-in of the account. 403 when reset is off; 400 for a
  // bad field or code (an address without an account behaves like one with a wrong code).
  http::Outcome<vmr::Ok> reset_password(const PasswordReset& reset);

  // Checks the password and opens a sign-in. 401 "邮箱或密码错误" for an unknown address and for a
  // wrong password alike, after the same work; 429 (with Retry-After) while the address or the
  // client address has too many recent failures; 400 for a malformed address or an empty password.
  http::Outcome<IssuedTokens> sign_in(const SignIn& sign_in);

  Sessions& sessions() { return sessions_; }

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
