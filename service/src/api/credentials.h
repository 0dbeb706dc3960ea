// Where the account endpoints find credentials in a request, and how the web's refresh cookie is
// written.
//
// The web gets its refresh token only as a cookie that scripts cannot read (HttpOnly), that the
// browser sends only to the renewal and sign-out paths (Path=/api/auth), never with requests that
// other sites start (SameSite=Strict), and only over TLS when the service is reached over TLS
// (Secure). Requests authenticated by that cookie must also carry "X-CSRF-Protection: 1", a header
// a cross-site form cannot add.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/request.h"

namespace vmr::service::api {

inline constexpr std::string_view kRefreshCookieName = "vmr_refresh";

// The token of an "Authorization: Bearer <token>" header (scheme in any letter case); nullopt when
// the header is missing, of another scheme, or empty.
std::optional<std::string> bearer_token(const http::Request& request);

// The refresh cookie's value; nullopt when the request has none (or an empty one).
std::optional<std::string> refresh_cookie(const http::Request& request);

// True when the request carries "X-CSRF-Protection: 1".
bool has_csrf_header(const http::Request& request);

// True when the client reached the service over TLS: a TLS-terminating proxy in front says so with
// "X-Forwarded-Proto: https". It only decides the cookie's Secure flag, which a false claim can only
// make stricter.
bool reached_over_tls(const http::Request& request);

// Set-Cookie values: one carrying `token` for `max_age_seconds`, and one that deletes the cookie.
std::string refresh_cookie_header(std::string_view token, std::int64_t max_age_seconds, bool secure);
std::string expired_refresh_cookie_header(bool secure);

}  // namespace vmr::service::api
