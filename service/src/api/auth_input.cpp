/*
 * Parses request bodies without throwing and turns a body or member of the wrong shape into a 400.
 */
#include "api/auth_input.h"

namespace vmr::service::api {

http::Outcome<nlohmann::json> read_json_object(const http::Request& request) {
  // The `false` turns off parse exceptions: broken or empty text comes back as a discarded value.
  nlohmann::json body = nlohmann::json::parse(request.body(), nullptr, false);
  if (body.is_discarded()) return http::bad_request("请求内容不是有效的 JSON");
  if (!body.is_object()) return http::bad_request("请求内容必须是 JSON 对象");
  return body;
}

http::Outcome<std::string> string_member(const nlohmann::json& object, std::string_view name, bool required) {
  auto it = object.find(std::string(name));
  if (it == object.end() || it->is_null()) {
    if (required) return http::bad_request("缺少字段 " + std::string(name));
    return std::string();
  }
  if (!it->is_string()) return http::bad_request("字段 " + std::string(name) + " 必须是字符串");
  // An empty string passes here even when `required` is true.
  return it->get<std::string>();
}

}  // namespace vmr::service::api
