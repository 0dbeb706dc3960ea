/*
 * Validates a request target in both its raw and decoded forms, returning the first problem found.
 * Escapes are checked on the raw text, since decoding hides them; the leading slash and the
 * segments are checked on the decoded path.
 */
#include "http/request_target.h"

#include <cctype>

namespace vmr::service::http {
namespace {

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool has_bad_percent_encoding(std::string_view target) {
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] != '%') continue;
    // "%4" at the end of the target is refused here, as is "%%41", whose second character is not a
    // hex digit.
    if (i + 2 >= target.size() || !is_hex(target[i + 1]) || !is_hex(target[i + 2])) return true;
    i += 2;
  }
  return false;
}

bool has_dot_dot_segment(std::string_view path) {
  std::size_t start = 0;
  // For "/a/.." the segments are "", "a" and "..". Whole segments are compared, so "a..b" and
  // "..." pass.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<Problem> check_request_target(std::string_view raw_target, std::string_view decoded_path) {
  if (has_bad_percent_encoding(raw_target))
    return bad_request("Malformed percent-encoding in the request URI");
  // Both forms are searched because %00 becomes a NUL byte only after decoding.
  if (raw_target.find('\0') != std::string_view::npos || decoded_path.find('\0') != std::string_view::npos) {
    return bad_request("The request URI contains a NUL byte");
  }
  if (!decoded_path.starts_with('/')) return bad_request("The request path must start with /");
  if (has_dot_dot_segment(decoded_path)) return bad_request("The request path must not contain ..");
  return std::nullopt;
}

}  // namespace vmr::service::http
