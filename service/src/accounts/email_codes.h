// E-mail codes: six digits sent to an address to prove it is the user's, for registration and for
// password reset. Only a keyed hash of each code is stored.
//
// Rules: one code per address per resend interval (whatever its purpose); a code is valid for the
// code lifetime; only the newest code of an address and purpose counts; it is void after a number of
// wrong attempts or once used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "accounts/settings.h"
#include "common/clock.h"
#include "db/database.h"
#include "http/problem.h"
#include "mail/delivery_queue.h"
#include "security/keyed_hash.h"

namespace vmr::service::accounts {

enum class CodePurpose { registration, password_reset };

// "register" or "reset_password", as stored and as shown in the outbox.
std::string_view purpose_name(CodePurpose purpose);

struct SentCode {
  std::int64_t expires_in = 0;    // seconds
  std::int64_t resend_after = 0;  // seconds
};

class EmailCodes {
 public:
  // All references must outlive this object.
  EmailCodes(db::Database& database, const common::Clock& clock, const security::KeyedHasher& hasher,
             mail::DeliveryQueue& mail, const AccountSettings& settings)
      : database_(database), clock_(clock), hasher_(hasher), mail_(mail), settings_(settings) {}

  // Makes a new code for the normalised `email` and queues it for delivery, after the daily caps
  // for `client_ip` and the address (see code_caps.h). 429 (with Retry-After) when a code went to the
  // address less than the resend interval ago or a cap is reached; 503 when the mail queue is full.
  // A code whose delivery fails later is forgotten, so that the user may ask again at once. With
  // `deliver` false the code is made and counted as sent, but goes nowhere (for resets of addresses
  // that have no account, which must look the same from outside, in content and in time).
  http::Outcome<SentCode> send(const std::string& email, std::string_view client_ip, CodePurpose purpose,
                               bool deliver);

  // Counts one registration or reset tried for `email` from `client_ip` against the daily caps:
  // 429 when one is reached. Called before anything else is looked at.
  http::Outcome<vmr::Ok> take_check(const std::string& email, std::string_view client_ip);

  // Whether `code` is the newest, still valid code of `email` and `purpose`, without using it up: a
  // wrong code counts as an attempt (committed here). For checking before slow work; redeem() then
  // uses the code up.
  http::Outcome<vmr::Ok> check(const std::string& email, CodePurpose purpose, const std::string& code);

  // Checks `code` (already six digits) against the newest code of `email` and `purpose`, inside the
  // caller's open transaction. On success the code is marked used. On a wrong code the attempt is
  // counted in that transaction and a 400 is returned: the caller commits before answering, so that
  // the count stands. Other 400s (no code, expired, too many attempts) change nothing.
  http::Outcome<vmr::Ok> redeem(db::Connection& connection, const std::string& email, CodePurpose purpose,
                                const std::string& code);

 private:
  std::string hash_code(CodePurpose purpose, std::string_view code) const;
  // The checks of redeem() without the marking as used.
  http::Outcome<std::int64_t> verify(db::Connection& connection, const std::string& email,
                                     CodePurpose purpose, const std::string& code);

  db::Database& database_;
  const common::Clock& clock_;
  const security::KeyedHasher& hasher_;
  mail::DeliveryQueue& mail_;
  const AccountSettings& settings_;
};

}  // namespace vmr::service::accounts
