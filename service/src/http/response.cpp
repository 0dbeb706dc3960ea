/*
 * Builds the libmicrohttpd response for a Reply and adds its headers. make_response() picks the
 * body source in a fixed order: a file first, then a stream, then the in-memory text. The helpers
 * may change the status, the content type or the compression flag, so the common headers are added
 * after they return. For streams, libmicrohttpd pulls bytes through read_stream() while writers
 * fill the PushStream, and free_stream() cuts the writers off once the response is destroyed.
 */
#include "http/response.h"

#include <microhttpd.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "http/byte_range.h"
#include "http/gzip.h"
#include "http/router.h"

namespace vmr::service::http {
namespace {

constexpr std::size_t kStreamBlockBytes = 16 * 1024;
// Empty answers are not compressed.
constexpr std::size_t kCompressFromBytes = 1;

// Uses the waiting form of write, so a slow client holds the producer back instead of losing the
// stream.
class StreamWriter final : public ChunkWriter {
 public:
  explicit StreamWriter(PushStream& stream) : stream_(stream) {}
  bool write(std::string_view chunk) override { return stream_.write_waiting(chunk); }

 private:
  PushStream& stream_;
};

// The content reader's state: it keeps the stream alive for as long as the response exists.
struct StreamHandle {
  std::shared_ptr<PushStream> stream;
};

ssize_t read_stream(void* cls, std::uint64_t, char* buffer, std::size_t max) {
  return static_cast<StreamHandle*>(cls)->stream->read(buffer, max);
}

void free_stream(void* cls) {
  std::unique_ptr<StreamHandle> handle(static_cast<StreamHandle*>(cls));
  // Runs after a normal end as well as a broken one. Cancelling releases a writer still waiting
  // for room and makes later writes return false; a registered on_cancel callback runs too, unless
  // the stream was cancelled before.
  handle->stream->cancel();
}

// Ends the stream in either case: without finish() or fail() the reader would stay suspended once
// the queue is empty. After a failure, chunks already queued are still sent before the error.
void run_producer(const StreamProducer& producer, PushStream& stream) {
  StreamWriter writer(stream);
  try {
    producer(writer);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error: a response stream failed: %s\n", error.what());
    stream.fail();
    return;
  }
  stream.finish();
}

MHD_Response* stream_response(Reply& reply, ServerCore& core, MHD_Connection* connection) {
  std::shared_ptr<PushStream> stream = reply.pushed ? reply.pushed : PushStream::create();
  // Attached before the producer is posted: a stream created here has bound 0 until then, and
  // push() neither waits nor drops while the bound is 0.
  stream->attach(core.suspensions, connection, core.limits.max_stream_buffer_bytes);
  core.track(stream);
  if (reply.stream) {
    // Legacy producers write the whole body in one call; they run on a worker and wait there while
    // the client is slow to read.
    bool posted =
        core.pool.post([producer = std::move(reply.stream), stream] { run_producer(producer, *stream); });
    // No producer will ever write, so the failure flag makes the first read abort the answer.
    if (!posted) stream->fail();
  }
  auto handle = std::make_unique<StreamHandle>(StreamHandle{stream});
  MHD_Response* response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kStreamBlockBytes, read_stream,
                                                             handle.get(), free_stream);
  if (response != nullptr) handle.release();  // now owned by the response, freed by free_stream
  return response;
}

MHD_Response* buffer_response(const std::string& body) {
  // The copy is required because the caller's string, such as the local gzip result, may be gone
  // before the body is sent.
  return MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
}

MHD_Response* file_response(Reply& reply, const RawRequest& request, int& status) {
  FileBody& file = *reply.file;
  RangeDecision range;
  // Ranges are considered only for a GET that would otherwise answer 200; for anything else the
  // decision keeps its default.
  if (status == 200 && request.method == "GET") range = decide_range(request.header("Range"), file.size);
  if (range.answer == RangeAnswer::unsatisfiable) {
    status = 416;
    std::string body = R"({"detail":"The requested range is not satisfiable"})";
    MHD_Response* response = buffer_response(body);
    if (response != nullptr) {
      MHD_add_response_header(response, "Content-Range", ("bytes */" + std::to_string(file.size)).c_str());
      // Replaces the file's type, since make_response() sends this field as the Content-Type of
      // the JSON error.
      reply.content_type = "application/json";
    }
    return response;
  }
  std::uint64_t offset = range.answer == RangeAnswer::partial ? range.range.first : 0;
  std::uint64_t length = range.answer == RangeAnswer::partial ? range.range.length : file.size;
  // The response owns (and closes) its own descriptor.
  int fd = ::dup(file.fd.get());
  if (fd < 0) return nullptr;
  MHD_Response* response = MHD_create_response_from_fd_at_offset64(length, fd, offset);
  // Without a response nothing has taken over the duplicate, so it is closed by hand.
  if (response == nullptr) {
    ::close(fd);
    return nullptr;
  }
  MHD_add_response_header(response, "Accept-Ranges", "bytes");
  if (range.answer == RangeAnswer::partial) {
    status = 206;
    // The last position is inclusive: offset 200 and length 100 in a 1000-byte file give "bytes
    // 200-299/1000".
    std::string content_range = "bytes " + std::to_string(offset) + "-" +
                                std::to_string(offset + length - 1) + "/" + std::to_string(file.size);
    MHD_add_response_header(response, "Content-Range", content_range.c_str());
  }
  return response;
}

MHD_Response* body_response(Reply& reply, const RawRequest& request, bool& compressed) {
  if (reply.body.size() >= kCompressFromBytes && is_compressible(reply.content_type) &&
      accepts_gzip(request.header("Accept-Encoding").value_or(""))) {
    // When gzip() yields nothing, the plain body is sent and `compressed` stays false, so no
    // Content-Encoding header is added.
    if (std::optional<std::string> packed = gzip(reply.body)) {
      compressed = true;
      return buffer_response(*packed);
    }
  }
  return buffer_response(reply.body);
}

}  // namespace

MHD_Response* make_response(Reply& reply, const RawRequest& request, ServerCore& core,
                            MHD_Connection* connection, int& status) {
  bool compressed = false;
  MHD_Response* response = nullptr;
  if (reply.file) {
    response = file_response(reply, request, status);
  } else if (reply.stream || reply.pushed) {
    response = stream_response(reply, core, connection);
  } else {
    response = body_response(reply, request, compressed);
  }
  if (response == nullptr) return nullptr;
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  if (!reply.content_type.empty()) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.content_type.c_str());
  }
  if (compressed) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip");
  // Sent even when this body went out uncompressed, because the choice depends on the request's
  // Accept-Encoding; a shared cache must not hand a gzip copy to a client that cannot read it.
  // Files are never compressed here.
  if (is_compressible(reply.content_type) && !reply.file) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_VARY, "Accept-Encoding");
  }
  bool sets_caching = false;
  for (const auto& [name, value] : reply.headers) {
    MHD_add_response_header(response, name.c_str(), value.c_str());
    // Adding a header does not replace an earlier one of the same name, so the route's own
    // Cache-Control has to suppress the default below. Header names are case-insensitive, hence
    // the comparison.
    sets_caching = sets_caching || equals_ignoring_case(name, "Cache-Control");
  }
  // API answers carry users' data: no cache keeps them unless the route says otherwise.
  if (!sets_caching && is_api_path(request.path)) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
  }
  return response;
}

}  // namespace vmr::service::http
