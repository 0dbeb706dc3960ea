#include "http/reply.h"

namespace vmr::service::http {

std::string to_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Reply Reply::json(const nlohmann::json& value, int status) {
  Reply reply;
  reply.status = status;
  reply.content_type = "application/json";
  reply.body = to_json_text(value);
  return reply;
}

Reply Reply::empty(int status) {
  Reply reply;
  reply.status = status;
  return reply;
}

Reply Reply::chunked(std::string content_type, StreamProducer producer) {
  Reply reply;
  reply.content_type = std::move(content_type);
  reply.stream = std::move(producer);
  return reply;
}

}  // namespace vmr::service::http
