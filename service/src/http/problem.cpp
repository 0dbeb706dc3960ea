/*
 * Builds the common problems and supplies the text for status codes. Each builder fills in a
 * complete Problem with no extra headers and the connection left open; only the internal_error
 * overload that takes an error has a side effect, a line on stderr.
 */
#include "http/problem.h"

#include <cstdio>
#include <string>

namespace vmr::service::http {

Problem bad_request(std::string detail) { return Problem{400, std::move(detail), {}, false}; }

Problem not_found() { return Problem{404, "Not Found", {}, false}; }

// `close_connection` stays false here, so a caller that leaves the rest of the body unread has to
// set it itself.
Problem payload_too_large(std::size_t limit_bytes) {
  return Problem{
      413, "Request body is larger than the limit of " + std::to_string(limit_bytes) + " bytes", {}, false};
}

Problem internal_error() { return Problem{500, "Internal Server Error", {}, false}; }

Problem internal_error(const vmr::Error& error, std::string_view context) {
  // The precision form %.*s is used because a string_view need not end in a null byte; it expects
  // the length as an int.
  std::fprintf(stderr, "error: %.*s: %s\n", static_cast<int>(context.size()), context.data(),
               error.message.c_str());
  // The returned problem carries only the generic text, so neither the context nor the error
  // message reaches the client.
  return internal_error();
}

std::string status_text(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    // Codes not listed still get a non-empty text: 418 gives "Status 418".
    default:
      return "Status " + std::to_string(status);
  }
}

}  // namespace vmr::service::http
