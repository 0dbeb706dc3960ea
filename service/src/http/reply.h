// A successful answer, as a value: status, headers and either a whole body or a chunked stream.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "core/unique_fd.h"
#include "http/push_stream.h"

namespace vmr::service::http {

// Handed to a stream producer; each write goes out as one chunk at once.
class ChunkWriter {
 public:
  virtual ~ChunkWriter() = default;
  // False when the client has gone away; the producer should stop then.
  virtual bool write(std::string_view chunk) = 0;
};

// Produces the whole streamed body in one call, writing chunks as they become ready. It runs on a
// worker thread, and waits there while the client is slow to read. Throwing a std::exception aborts the
// answer: the connection is dropped before the final chunk, so the client sees a failed transfer, never a
// short body that looks complete.
using StreamProducer = std::function<void(ChunkWriter&)>;

// A body read from an open file as the client takes it, never held in memory whole.
struct FileBody {
  vmr::UniqueFd fd;
  std::uint64_t size = 0;
};

struct Reply {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the body is sent with chunked transfer encoding from this producer instead of `body`.
  StreamProducer stream;
  // When set, the body is sent with chunked transfer encoding as other threads write it here.
  std::shared_ptr<PushStream> pushed;
  // When set, the body is this file; single byte ranges of it are answered with 206.
  std::shared_ptr<FileBody> file;

  // Serialises `value` (invalid UTF-8 in strings is replaced, never an error).
  static Reply json(const nlohmann::json& value, int status = 200);
  // A status without a body, such as 204.
  static Reply empty(int status = 204);
  static Reply chunked(std::string content_type, StreamProducer producer);
  // An answer whose body `stream`'s writers produce, from any thread, after the handler returned.
  static Reply streamed(std::string content_type, std::shared_ptr<PushStream> stream);
  // The file at `path`, opened now (an error when it cannot be); or an open descriptor of a regular
  // file, read from its start.
  static vmr::Result<Reply> file_at(const std::filesystem::path& path, std::string content_type);
  static vmr::Result<Reply> file_from(vmr::UniqueFd fd, std::string content_type);

  Reply& with_header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
};

// JSON text of `value`; strings with invalid UTF-8 are written with replacement characters.
std::string to_json_text(const nlohmann::json& value);

}  // namespace vmr::service::http
