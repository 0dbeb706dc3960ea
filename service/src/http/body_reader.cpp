/*
 * Decides from the request headers whether a body is worth reading, then pulls it through the
 * library's content reader while counting bytes. read_body() keeps what fits the limit,
 * discard_body() keeps nothing, and both stop once the drain allowance is used up. Whether the
 * body was read to its end decides if the connection may stay open.
 */
#include "http/body_reader.h"

#include <httplib.h>

#include <charconv>
#include <optional>

namespace vmr::service::http {
namespace {

// `none`: chunked transfer encoding, so the length is only known at the end.
enum class Declared { none, length, malformed };

// `bytes` has a meaning only when `kind` is `length`.
struct DeclaredLength {
  Declared kind = Declared::none;
  std::size_t bytes = 0;
};

// The Content-Length of a body sent without chunked transfer encoding.
// A request with neither header has no body at all.
DeclaredLength declared_length(const httplib::Request& request) {
  if (request.has_header("Transfer-Encoding")) return {};
  if (!request.has_header("Content-Length")) return {Declared::length, 0};
  std::string text = request.get_header_value("Content-Length");
  std::size_t bytes = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  // The whole text must be digits: "12a" stops at the "a", "-1" does not parse, and a number too
  // large for size_t sets `error`.
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    return {Declared::malformed, 0};
  return {Declared::length, bytes};
}

Problem closing(Problem problem) {
  problem.close_connection = true;
  return problem;
}

}  // namespace

Outcome<std::string> read_body(const httplib::Request& request, const httplib::ContentReader& reader,
                               std::size_t limit) {
  if (request.is_multipart_form_data()) {
    return closing(Problem{415, "This endpoint does not accept multipart bodies", {}, false});
  }
  DeclaredLength declared = declared_length(request);
  if (declared.kind == Declared::malformed) return closing(bad_request("Malformed Content-Length header"));
  // With a limit of 1000, a declared length of 1049576 is still read and dropped; 1049577 is
  // refused unread.
  if (declared.kind == Declared::length && declared.bytes > limit + kDrainAllowanceBytes) {
    return closing(payload_too_large(limit));
  }
  if (declared.kind == Declared::length && declared.bytes == 0) return std::string();

  std::string body;
  std::size_t received = 0;
  bool read_all = reader([&](const char* data, std::size_t length) {
    received += length;
    if (received > limit + kDrainAllowanceBytes) return false;
    // Past the limit, chunks are counted but not stored, so memory use stays within `limit` while
    // the rest drains.
    if (received <= limit) body.append(data, length);
    return true;
  });
  // Checked before `read_all`, because the callback's own stop also makes the read fail, and that
  // case must give 413 rather than 400. A fully drained body leaves the connection usable.
  if (received > limit) {
    Problem problem = payload_too_large(limit);
    problem.close_connection = !read_all;
    return problem;
  }
  if (!read_all) return closing(bad_request("The request body could not be read"));
  return body;
}

bool discard_body(const httplib::Request& request, const httplib::ContentReader& reader) {
  if (request.is_multipart_form_data()) return false;
  DeclaredLength declared = declared_length(request);
  if (declared.kind == Declared::malformed) return false;
  if (declared.kind == Declared::length && declared.bytes > kDrainAllowanceBytes) return false;
  if (declared.kind == Declared::length && declared.bytes == 0) return true;
  std::size_t received = 0;
  // No route limit applies here, so the allowance alone is the bound; it also stops a chunked body
  // that declared no length.
  return reader([&](const char*, std::size_t length) {
    received += length;
    return received <= kDrainAllowanceBytes;
  });
}

}  // namespace vmr::service::http
