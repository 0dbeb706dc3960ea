// One line per request on stderr: "METHOD /path STATUS 1.2ms". Only the method, the path without its
// query, the status and the duration are written: never bodies, headers, tokens or query strings.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace vmr::service::http {

// Remembers, for the calling thread, when the current request started. The server calls it as soon
// as a request has been parsed; requests rejected before that are logged without a duration.
void mark_request_start();

// Writes the line for a finished request (called from the server's logger, on the same thread).
void log_request(const httplib::Request& request, const httplib::Response& response);

// The line itself. Control and non-ASCII bytes in method and path are written as \xHH so that a
// request cannot forge log lines; overlong paths are cut.
std::string format_request_line(std::string_view method, std::string_view path, int status,
                                std::optional<std::chrono::microseconds> duration);

}  // namespace vmr::service::http
