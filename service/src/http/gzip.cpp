/*
 * Negotiates and produces gzip answers: one function reads the client's Accept-Encoding, one
 * judges the media type, and one compresses a complete body in memory. They share no state and
 * none calls another, so calling gzip() alone checks neither the client nor the type.
 */
#include "http/gzip.h"

#include <zlib.h>

#include "common/trim.h"
#include "http/raw_request.h"

namespace vmr::service::http {
namespace {

// A weight made only of zeros and dots means refusal: "q=0" and "q=0.000" refuse, while "q=0.5"
// does not because of its 5. A bare "q=" counts as a refusal too.
bool refused(std::string_view parameters) {
  std::string_view q = common::trim_blanks(parameters);
  if (!q.starts_with("q=")) return false;
  q.remove_prefix(2);
  return q.find_first_not_of("0.") == std::string_view::npos;
}

}  // namespace

// The first gzip entry decides. For "br, gzip;q=0" the loop passes over br, then finds the
// parameters "q=0" and returns false. An empty header accepts nothing.
bool accepts_gzip(std::string_view accept_encoding) {
  while (!accept_encoding.empty()) {
    std::size_t comma = accept_encoding.find(',');
    std::string_view entry = common::trim_blanks(accept_encoding.substr(0, comma));
    // The entry is cut off before the `continue` below, so every pass shortens the header and the
    // loop ends.
    accept_encoding =
        comma == std::string_view::npos ? std::string_view{} : accept_encoding.substr(comma + 1);
    std::size_t semicolon = entry.find(';');
    std::string_view coding = common::trim_blanks(entry.substr(0, semicolon));
    if (!equals_ignoring_case(coding, "gzip")) continue;
    return semicolon == std::string_view::npos || !refused(entry.substr(semicolon + 1));
  }
  return false;
}

// Prefixes are compared so that a type with parameters, such as "text/html; charset=utf-8", still
// matches.
bool is_compressible(std::string_view content_type) {
  return content_type.starts_with("text/") || content_type.starts_with("application/json") ||
         content_type.starts_with("application/javascript") || content_type.starts_with("image/svg+xml") ||
         content_type.starts_with("application/xml") || content_type.starts_with("application/manifest+json");
}

std::optional<std::string> gzip(std::string_view body, int level) {
  z_stream stream{};
  // 15 + 16: a gzip header and trailer around the deflate data.
  if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  // deflateBound gives the largest size the output can reach, which lets a single Z_FINISH call
  // complete without a loop that grows the buffer.
  std::string out(deflateBound(&stream, static_cast<uLong>(body.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  // Ending the stream before the result is checked frees zlib's state on the failure path as well.
  deflateEnd(&stream);
  if (result != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace vmr::service::http
