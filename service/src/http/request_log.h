// One line per request on stderr: "METHOD /path STATUS 1.2ms". Only the method, the path without its
// query, the status and the duration are written: never bodies, headers, tokens or query strings.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vmr::service::http {

// Writes the line for a finished request.
void log_request(std::string_view method, std::string_view path, int status,
                 std::optional<std::chrono::microseconds> duration);

// The line itself. Control and non-ASCII bytes in method and path are written as \xHH so that a
// request cannot forge log lines; overlong paths are cut.
std::string format_request_line(std::string_view method, std::string_view path, int status,
                                std::optional<std::chrono::microseconds> duration);

}  // namespace vmr::service::http
