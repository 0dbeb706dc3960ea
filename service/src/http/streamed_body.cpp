#include "http/streamed_body.h"

#include <httplib.h>

#include <charconv>

namespace vmr::service::http {

StreamedBody::StreamedBody(const httplib::Request& raw, const httplib::ContentReader& reader,
                           std::size_t limit)
    : raw_(raw), reader_(reader), limit_(limit) {}

bool StreamedBody::is_multipart() const {
  return raw_.is_multipart_form_data() &&
         raw_.get_header_value("Content-Type").find("boundary=") != std::string::npos;
}

bool StreamedBody::read_multipart(const PartHandler& on_part, const DataHandler& on_data) {
  if (!is_multipart()) return false;
  if (raw_.has_header("Content-Length") && !raw_.has_header("Transfer-Encoding")) {
    std::string text = raw_.get_header_value("Content-Length");
    std::size_t declared = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), declared);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    if (declared > limit_) {
      exceeded_limit_ = true;
      return false;
    }
  }
  std::size_t received = 0;
  bool read = reader_(
      [&](const httplib::MultipartFormData& header) {
        return on_part(Part{header.name, header.filename, header.content_type});
      },
      [&](const char* data, std::size_t length) {
        received += length;
        if (received > limit_) {
          exceeded_limit_ = true;
          return false;
        }
        return on_data(std::string_view(data, length));
      });
  finished_ = read;
  return read;
}

}  // namespace vmr::service::http
