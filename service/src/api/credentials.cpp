/*
 * Reads the credentials a request carries in its headers and writes the Set-Cookie values that
 * hand out or remove the refresh cookie. Header names, the bearer scheme and "https" are compared
 * without regard to case, while the cookie's name must match exactly. The readers return nullopt
 * or false for anything absent or malformed and leave the refusal to their caller.
 */
#include "api/credentials.h"

#include <algorithm>
#include <cctype>

#include "common/trim.h"

namespace vmr::service::api {
namespace {

// tolower is undefined for negative values, which a plain char above 127 can be, hence the casts.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Shared by setting and expiring: a browser replaces a cookie only when name and path agree, so a
// different Path in one of them would leave the old cookie in place.
std::string cookie_attributes(std::int64_t max_age_seconds, bool secure) {
  std::string attributes =
      "; Path=/api/auth; Max-Age=" + std::to_string(max_age_seconds) + "; HttpOnly; SameSite=Strict";
  if (secure) attributes += "; Secure";
  return attributes;
}

}  // namespace

std::optional<std::string> bearer_token(const http::Request& request) {
  std::optional<std::string> header = request.header("Authorization");
  if (!header) return std::nullopt;
  std::string_view value = common::trim_blanks(*header);
  constexpr std::string_view kScheme = "bearer ";
  // The scheme includes its space, so "Bearer" alone, trimmed to 6 characters, is too short.
  if (value.size() <= kScheme.size() || !equals_ignoring_case(value.substr(0, kScheme.size()), kScheme)) {
    return std::nullopt;
  }
  std::string_view token = common::trim_blanks(value.substr(kScheme.size()));
  if (token.empty()) return std::nullopt;
  return std::string(token);
}

std::optional<std::string> refresh_cookie(const http::Request& request) {
  for (const auto& [name, value] : request.headers()) {
    if (!equals_ignoring_case(name, "Cookie")) continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      std::size_t end = rest.find(';');
      std::string_view pair = common::trim_blanks(rest.substr(0, end));
      // Moves past this pair before the checks, so `continue` can't loop on it forever.
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      std::size_t equals = pair.find('=');
      if (equals == std::string_view::npos ||
          common::trim_blanks(pair.substr(0, equals)) != kRefreshCookieName)
        continue;
      std::string_view found = common::trim_blanks(pair.substr(equals + 1));
      // The size check keeps a single quote character from counting as both ends.
      if (found.size() >= 2 && found.front() == '"' && found.back() == '"')
        found = found.substr(1, found.size() - 2);
      // An empty value doesn't end the search; a later cookie of the same name can still be used.
      if (!found.empty()) return std::string(found);
    }
  }
  return std::nullopt;
}

bool has_csrf_header(const http::Request& request) {
  std::optional<std::string> header = request.header("X-CSRF-Protection");
  return header && common::trim_blanks(*header) == "1";
}

bool reached_over_tls(const http::Request& request) {
  std::optional<std::string> proto = request.header("X-Forwarded-Proto");
  // Without the header the request counts as not having come over TLS.
  return proto && equals_ignoring_case(common::trim_blanks(*proto), "https");
}

std::string refresh_cookie_header(std::string_view token, std::int64_t max_age_seconds, bool secure) {
  return std::string(kRefreshCookieName) + "=" + std::string(token) +
         cookie_attributes(max_age_seconds, secure);
}

std::string expired_refresh_cookie_header(bool secure) {
  // Max-Age=0 makes the browser delete the cookie at once.
  return std::string(kRefreshCookieName) + "=" + cookie_attributes(0, secure);
}

}  // namespace vmr::service::api
