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
#include "mail/mailer.h"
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
             mail::Mailer& mailer, const AccountSettings& settings)
      : database_(database), clock_(clock), hasher_(hasher), mailer_(mailer), settings_(settings) {}

  // Makes a new code for the normalised `email` and delivers it. 429 (with Retry-After) when a code
  // went to the address less than the resend interval ago; 502 when delivery failed, in which case
  // the code is forgotten so that the user may ask again at once. With `deliver` false the code is
  // made and counted as sent, but goes nowhere (for resets of addresses that have no account, which
  // must look the same from outside).
  http::Outcome<SentCode> send(const std::string& email, CodePurpose purpose, bool deliver);

  // Checks `code` (already six digits) against the newest code of `email` and `purpose`, inside the
  // caller's open transaction. On success the code is marked used. On a wrong code the attempt is
  // counted in that transaction and a 400 is returned: the caller commits before answering, so that
  // the count stands. Other 400s (no code, expired, too many attempts) change nothing.
  http::Outcome<vmr::Ok> redeem(db::Connection& connection, const std::string& email, CodePurpose purpose,
                                const std::string& code);

 private:
  std::string hash_code(CodePurpose purpose, std::string_view code) const;

  db::Database& database_;
  const common::Clock& clock_;
  const security::KeyedHasher& hasher_;
  mail::Mailer& mailer_;
  const AccountSettings& settings_;
};

}  // namespace vmr::service::accounts
