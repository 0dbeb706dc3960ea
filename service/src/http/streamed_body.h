// The body of a request whose route reads it itself, as it arrives (RouteOptions::streamed_body), so
// that uploads of many megabytes pass through without being held in memory.
//
// The route's limit still holds: a body that declares a greater length is not read at all, and
// reading stops once more than that many bytes of content have arrived; either way exceeded_limit()
// tells the handler, which answers with its own 413. A handler that answers with a problem before the
// body was read to its end has the connection closed after the answer, because the unread bytes
// would otherwise be taken for the next request.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "http/raw_request.h"
#include "http/upload_pipe.h"

namespace vmr::service::http {

class StreamedBody {
 public:
  // The headers of one part of a multipart/form-data body.
  struct Part {
    std::string name;
    std::string filename;  // "" when the part is not a file
    std::string content_type;
  };
  // Returning false from either callback stops reading.
  using PartHandler = std::function<bool(const Part& part)>;
  using DataHandler = std::function<bool(std::string_view bytes)>;

  // `raw` and `pipe` must outlive this object.
  StreamedBody(const RawRequest& raw, UploadPipe& pipe, std::size_t limit);
  StreamedBody(const StreamedBody&) = delete;
  StreamedBody& operator=(const StreamedBody&) = delete;

  // True when the request declares a multipart/form-data body with a boundary.
  bool is_multipart() const;

  // Reads the multipart body: `on_part` at the start of each part, `on_data` with that part's bytes
  // as they arrive. Call once. True when the whole body was read and well formed; false when it was
  // malformed, ended early, passed the limit or a handler stopped it.
  bool read_multipart(const PartHandler& on_part, const DataHandler& on_data);

  // Whether reading stopped because the content passed the route's limit.
  bool exceeded_limit() const { return exceeded_limit_; }
  // Whether the body has been read to its end (the connection can then serve another request).
  bool finished() const { return finished_; }

 private:
  const RawRequest& raw_;
  UploadPipe& pipe_;
  std::size_t limit_;
  bool exceeded_limit_ = false;
  bool finished_ = false;
};

}  // namespace vmr::service::http
