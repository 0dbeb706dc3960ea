/*
 * Pulls a multipart body from the upload pipe piece by piece and feeds it to a parser that calls
 * the handler's callbacks, counting bytes against the limit on the way.
 */
#include "http/streamed_body.h"

#include <charconv>

#include "http/multipart.h"

namespace vmr::service::http {

StreamedBody::StreamedBody(const RawRequest& raw, UploadPipe& pipe, std::size_t limit)
    : raw_(raw), pipe_(pipe), limit_(limit) {}

bool StreamedBody::is_multipart() const {
  return multipart_boundary(raw_.header("Content-Type").value_or("")).has_value();
}

bool StreamedBody::read_multipart(const PartHandler& on_part, const DataHandler& on_data) {
  std::optional<std::string> boundary = multipart_boundary(raw_.header("Content-Type").value_or(""));
  if (!boundary) return false;
  std::optional<std::string> length = raw_.header("Content-Length");
  // Transfer-Encoding overrides Content-Length in HTTP, so the declared length counts only without
  // it.
  if (length && !raw_.has_header("Transfer-Encoding")) {
    std::size_t declared = 0;
    auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), declared);
    // The number must fill the whole value: "12x" stops at the x and is refused.
    if (error != std::errc() || end != length->data() + length->size()) return false;
    if (declared > limit_) {
      exceeded_limit_ = true;
      return false;
    }
  }
  MultipartReader reader(
      *boundary,
      [&](const MultipartHeaders& headers) {
        return on_part(Part{headers.name, headers.filename, headers.content_type});
      },
      on_data);
  std::size_t received = 0;
  std::string piece;
  while (true) {
    UploadPipe::Next next = pipe_.next(piece);
    if (next == UploadPipe::Next::cancelled) return false;
    if (next == UploadPipe::Next::end) break;
    received += piece.size();
    // Checked before feeding: with a limit of 10 and two pieces of 6 bytes, the first reaches the
    // handler and the second does not.
    if (received > limit_) {
      exceeded_limit_ = true;
      return false;
    }
    if (!reader.feed(piece)) return false;
  }
  // Records that the pipe was drained, which holds even if the parser then finds the body
  // incomplete.
  finished_ = true;
  return reader.complete();
}

}  // namespace vmr::service::http
