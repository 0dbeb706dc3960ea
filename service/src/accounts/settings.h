// The rules of accounts that the operator or a test may change. Durations are in seconds.
#pragma once

#include <cstdint>

namespace vmr::service::accounts {

// How hard sign-ins and e-mail codes may be pushed before the service slows a caller down.
struct Throttling {
  // Failed sign-ins for one address: the first few cost nothing; after that, each failure makes the
  // next try wait twice as long as the one before (from the first step up to the longest), counted
  // from the latest failure. A wait, never a lock: the owner gets in with the right password once it
  // has passed. Failures older than the memory no longer count.
  std::int64_t login_free_failures = 3;
  std::int64_t login_first_delay_seconds = 1;
  std::int64_t login_longest_delay_seconds = 5 * 60;
  std::int64_t login_failure_memory_seconds = 24 * 60 * 60;

  // Failed sign-ins from one client address (many people may share it behind one NAT): refused once
  // this many failed within the window, until the oldest of them leaves it.
  std::int64_t login_client_failures_allowed = 100;
  std::int64_t login_client_window_seconds = 15 * 60;

  // E-mail codes per day (the last 24 hours): sent to one address and asked for by one client
  // address, and registrations or resets tried (each checks a code or an address) for one address
  // and from one client address.
  std::int64_t code_sends_per_address = 10;
  std::int64_t code_sends_per_client = 100;
  std::int64_t code_checks_per_address = 20;
  std::int64_t code_checks_per_client = 200;
};

struct AccountSettings {
  // Registration needs an e-mail code (--require-registration-code).
  bool require_registration_code = false;
  // The password-reset flow is offered (off with --no-password-reset).
  bool password_reset = true;

  std::int64_t access_token_seconds = 15 * 60;
  // Counted from the latest renewal: a sign-in in use stays alive, an idle one ends.
  std::int64_t refresh_token_seconds = 30 * 24 * 60 * 60;
  // For this long after a refresh token was exchanged, presenting it again gives the same new pair
  // instead of ending the sign-in: two tabs or windows that renew at the same moment both go on.
  std::int64_t renewal_grace_seconds = 30;

  std::int64_t code_seconds = 10 * 60;
  std::int64_t code_resend_seconds = 60;
  std::int64_t code_attempts = 5;

  Throttling throttling;
};

}  // namespace vmr::service::accounts
