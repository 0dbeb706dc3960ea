// Reads request bodies within a per-route size limit.
//
// A body a little over its limit is still read (and thrown away) so that the connection stays in
// step and the client surely receives the 413; a body far over it, or one that cannot be read, is
// left unread and the answer closes the connection.
#pragma once

#include <cstddef>
#include <string>

#include "http/problem.h"

namespace httplib {
struct Request;
class ContentReader;
}  // namespace httplib

namespace vmr::service::http {

// How far past the limit a body is still drained rather than cut off.
inline constexpr std::size_t kDrainAllowanceBytes = 1024 * 1024;

// The whole body when it is at most `limit` bytes. Otherwise: 413 when it is larger; 400 when the
// length header is malformed or the body ends early; 415 for multipart bodies, which no route reads
// yet. `close_connection` is set on the problem whenever the body was not read to its end.
Outcome<std::string> read_body(const httplib::Request& request, const httplib::ContentReader& reader,
                               std::size_t limit);

// Reads and discards the body of a request that is answered without it (an unknown path, a wrong
// method). True when that worked, false when the connection must close instead.
bool discard_body(const httplib::Request& request, const httplib::ContentReader& reader);

}  // namespace vmr::service::http
