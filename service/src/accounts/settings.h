// The rules of accounts that the operator or a test may change. Durations are in seconds.
#pragma once

#include <cstdint>

namespace vmr::service::accounts {

struct AccountSettings {
  // Registration needs an e-mail code (--require-registration-code).
  bool require_registration_code = false;
  // The password-reset flow is offered (off with --no-password-reset).
  bool password_reset = true;

  std::int64_t access_token_seconds = 15 * 60;
  // Counted from the latest renewal: a sign-in in use stays alive, an idle one ends.
  std::int64_t refresh_token_seconds = 30 * 24 * 60 * 60;

  std::int64_t code_seconds = 10 * 60;
  std::int64_t code_resend_seconds = 60;
  std::int64_t code_attempts = 5;

  // After this many failed sign-ins within the window, for one address or from one client
  // address, sign-ins are refused until the oldest of them leaves the window.
  std::int64_t login_failures_allowed = 5;
  std::int64_t login_failure_window_seconds = 15 * 60;
};

}  // namespace vmr::service::accounts
