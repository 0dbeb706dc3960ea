/*
 * Recognises the application's URLs and, far more strictly, its share links: host "share", one
 * path segment as the id and a single "code" parameter. The text overload limits the length before
 * parsing, then passes on both the parsed URL and the original text.
 */
#include "deep_link/share_link.h"

#include <algorithm>
#include <cctype>

namespace vmr {

bool is_base64url(std::string_view text, std::size_t min, std::size_t max) {
  if (text.size() < min || text.size() > max) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

bool is_valid_share_deep_link(const Url& url, std::string_view text) {
  if (url.scheme() != kAppScheme) return false;
  if (url.host() != "share") return false;
  if (url.port() != -1) return false;
  if (!url.user().empty() || !url.password().empty()) return false;
  // Searching the raw text refuses even an empty fragment, a bare '#' at the end.
  if (text.find('#') != std::string_view::npos) return false;
  const std::string path = url.path();
  if (path.empty() || path.front() != '/') return false;
  const std::string_view public_id = std::string_view(path).substr(1);
  if (public_id.find('/') != std::string_view::npos) return false;
  if (!is_base64url(public_id, 16, 64)) return false;
  const std::optional<std::string> query = url.query();
  // Refusing '&' leaves room for one parameter only.
  if (!query || query->find('&') != std::string::npos) return false;
  const std::size_t equals = query->find('=');
  if (equals == std::string::npos || query->substr(0, equals) != "code") return false;
  // The value runs from the first '=' to the end, so a further '=', as in padding, fails the
  // alphabet check.
  return is_base64url(std::string_view(*query).substr(equals + 1), 24, 128);
}

bool is_valid_share_deep_link(std::string_view text) {
  if (text.size() > kMaxAppUrlLength) return false;
  Result<Url> url = Url::parse(text);
  return url && is_valid_share_deep_link(url.value(), text);
}

bool is_app_url(std::string_view argument) {
  const std::string_view prefix = "vellumora:";
  if (argument.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), argument.begin(), [](char expected, char actual) {
    // Only the argument is lowered, so "Vellumora:" matches too. The cast is needed because
    // std::tolower is undefined for negative char values.
    return expected == std::tolower(static_cast<unsigned char>(actual));
  });
}

}  // namespace vmr
