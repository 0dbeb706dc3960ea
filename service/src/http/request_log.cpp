/*
 * Formats one escaped line per request and writes it to stderr; an empty method, empty path or
 * absent duration appears as "-".
 */
#include "http/request_log.h"

#include <cstdio>

namespace vmr::service::http {
namespace {

constexpr std::size_t kMaxLoggedPath = 300;

// `limit` counts input bytes, not output characters: an escaped byte takes four, so a 300-byte
// path can fill 1200. Text of exactly `limit` bytes is not cut.
void append_escaped(std::string& out, std::string_view text, std::size_t limit) {
  std::size_t written = 0;
  for (char c : text) {
    if (written++ == limit) {
      out += "...";
      return;
    }
    auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, so a literal "\x0A" in a path cannot be mistaken for an
    // escaped newline.
    if (byte < 0x20 || byte >= 0x7f || c == '\\') {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string format_request_line(std::string_view method, std::string_view path, int status,
                                std::optional<std::chrono::microseconds> duration) {
  std::string line;
  append_escaped(line, method.empty() ? "-" : method, 16);
  line += ' ';
  append_escaped(line, path.empty() ? "-" : path, kMaxLoggedPath);
  line += ' ' + std::to_string(status) + ' ';
  if (duration) {
    char text[32];
    // Microseconds become milliseconds with one decimal: 1234 prints as "1.2ms".
    std::snprintf(text, sizeof text, "%.1fms", static_cast<double>(duration->count()) / 1000.0);
    line += text;
  } else {
    line += '-';
  }
  return line;
}

void log_request(std::string_view method, std::string_view path, int status,
                 std::optional<std::chrono::microseconds> duration) {
  // The newline is joined on first so that a single fputs call writes the whole line.
  std::string line = format_request_line(method, path, status, duration) + "\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace vmr::service::http
