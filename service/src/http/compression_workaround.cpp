#include "http/compression_workaround.h"

#include <httplib.h>

#include <string_view>

namespace vmr::service::http {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool is_brotli(std::string_view entry) {
  std::string_view coding = trim(entry.substr(0, entry.find(';')));
  return coding.size() == 2 && (coding[0] == 'b' || coding[0] == 'B') &&
         (coding[1] == 'r' || coding[1] == 'R');
}

}  // namespace

std::string without_brotli(const std::string& accept_encoding) {
  std::string kept;
  std::string_view rest = accept_encoding;
  while (!rest.empty()) {
    std::size_t comma = rest.find(',');
    std::string_view entry = trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    if (entry.empty() || is_brotli(entry)) continue;
    if (!kept.empty()) kept += ", ";
    kept += entry;
  }
  return kept;
}

void offer_gzip_only(const httplib::Request& request) {
  // The library's Request is created non-const in its connection loop and only handed out as const, so
  // changing it here is well-defined; the encoding choice reads this header when the answer is written.
  auto& headers = const_cast<httplib::Request&>(request).headers;
  auto [first, last] = headers.equal_range("Accept-Encoding");
  for (auto it = first; it != last; ++it) it->second = without_brotli(it->second);
}

}  // namespace vmr::service::http
