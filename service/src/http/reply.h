// A successful answer, as a value: status, headers and either a whole body or a chunked stream.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vmr::service::http {

// Handed to a stream producer; each write goes out as one chunk at once.
class ChunkWriter {
 public:
  virtual ~ChunkWriter() = default;
  // False when the client has gone away; the producer should stop then.
  virtual bool write(std::string_view chunk) = 0;
};

// Produces the whole streamed body in one call, writing chunks as they become ready. It runs on the
// connection's worker thread. Throwing a std::exception aborts the answer: the connection is dropped
// before the final chunk, so the client sees a failed transfer, never a short body that looks complete.
using StreamProducer = std::function<void(ChunkWriter&)>;

struct Reply {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the body is sent with chunked transfer encoding from this producer instead of `body`.
  StreamProducer stream;

  // Serialises `value` (invalid UTF-8 in strings is replaced, never an error).
  static Reply json(const nlohmann::json& value, int status = 200);
  // A status without a body, such as 204.
  static Reply empty(int status = 204);
  static Reply chunked(std::string content_type, StreamProducer producer);

  Reply& with_header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
};

// JSON text of `value`; strings with invalid UTF-8 are written with replacement characters.
std::string to_json_text(const nlohmann::json& value);

}  // namespace vmr::service::http
