/*
 * Splits and decodes the request target, and looks up headers by name. decode_target() cuts at the
 * raw separators first and decodes each piece afterwards, so an encoded %26 or %3D stays part of a
 * name or value instead of splitting it.
 */
#include "http/raw_request.h"

#include <cctype>

namespace vmr::service::http {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Needs two characters after the '%': in "%41" the last index, 2, is still inside the text. An
    // incomplete or non-hex escape falls through and is copied literally.
    if (c == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += (plus_is_space && c == '+') ? ' ' : c;
  }
  return out;
}

}  // namespace

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter because tolower is undefined for negative char values.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::optional<std::string> RawRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_case(key, name)) return value;
  }
  return std::nullopt;
}

void decode_target(std::string_view target, std::string& path,
                   std::vector<std::pair<std::string, std::string>>& query) {
  std::size_t mark = target.find('?');
  // Without a '?', `mark` is npos and substr takes the whole target. A '+' stays a plus sign in
  // the path.
  path = percent_decode(target.substr(0, mark), false);
  if (mark == std::string_view::npos) return;
  std::string_view rest = target.substr(mark + 1);
  while (!rest.empty()) {
    std::size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    // Skips empty pairs, so "a=1&&b" yields ("a", "1") and ("b", "").
    if (pair.empty()) continue;
    std::size_t equals = pair.find('=');
    std::string_view key = pair.substr(0, equals);
    std::string_view value = equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1);
    query.emplace_back(percent_decode(key, true), percent_decode(value, true));
  }
}

}  // namespace vmr::service::http
