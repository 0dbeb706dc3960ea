// Daily caps on e-mail codes: how many may be sent to one address or asked for by one client
// address, and how many registrations or resets (each of which checks a code or an address) may be
// tried for one address or from one client address, within the last 24 hours.
//
// These caps bound what a script can learn or spend through the code endpoints: mail sent to
// strangers, guesses at codes, and the "already registered" answers that tell which addresses have
// an account.
#pragma once

#include <cstdint>
#include <string_view>

#include "accounts/settings.h"
#include "db/connection.h"
#include "http/problem.h"

namespace vmr::service::accounts {

enum class CodeAction { send, check };

inline constexpr std::int64_t kCodeCapWindowSeconds = 24 * 60 * 60;

// Inside the caller's transaction: counts one request of `action` for the normalised `email` from
// `client_ip` when both caps allow it; else 429 (with Retry-After, until the oldest counted request
// leaves the window) and nothing is counted. Requests older than the window are forgotten here.
http::Outcome<vmr::Ok> take_code_request(db::Connection& connection, const Throttling& limits,
                                         CodeAction action, std::string_view email,
                                         std::string_view client_ip, std::int64_t now);

}  // namespace vmr::service::accounts
