#include "http/close_connection_workaround.h"

#include <httplib.h>

#include <memory>

namespace vmr::service::http {

void send_then_close(httplib::Response& response, std::string body, const std::string& content_type) {
  auto text = std::make_shared<const std::string>(std::move(body));
  response.set_header("Connection", "close");
  response.set_content_provider(
      text->size(), content_type, [text](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        if (length > 0) sink.write(text->data() + offset, length);
        return false;  // reported as a write failure, which makes the library close the socket
      });
}

}  // namespace vmr::service::http
