#include "http/json_body.h"

namespace vmr::service::http {
namespace {

// The library prefixes its messages with an internal tag such as "[json.exception.parse_error.101] ".
std::string parser_reason(const nlohmann::json::parse_error& error) {
  std::string text = error.what();
  if (text.starts_with('[')) {
    std::size_t end = text.find("] ");
    if (end != std::string::npos) text.erase(0, end + 2);
  }
  return text;
}

// "application/json", with or without parameters such as a charset.
bool declares_json(const Request& request) {
  std::string type = request.header("Content-Type").value_or("");
  std::string_view media = std::string_view(type).substr(0, type.find(';'));
  while (!media.empty() && media.back() == ' ') media.remove_suffix(1);
  return equals_ignoring_case(media, "application/json");
}

}  // namespace

Outcome<nlohmann::json> parse_json_body(const Request& request) {
  // A cross-site form can post text/plain or form data but never application/json, so a JSON body
  // under any other type is refused before it is read.
  if (!request.body().empty() && !declares_json(request)) {
    return Problem{415, "The request body must be sent as application/json", {}, false};
  }
  if (request.body().empty()) return bad_request("The request body is empty; a JSON value was expected");
  try {
    return nlohmann::json::parse(request.body());
  } catch (const nlohmann::json::parse_error& error) {
    return bad_request("Malformed JSON in the request body: " + parser_reason(error));
  }
}

Outcome<nlohmann::json> parse_json_object_body(const Request& request) {
  Outcome<nlohmann::json> value = parse_json_body(request);
  if (value && !value.value().is_object()) return bad_request("The request body must be a JSON object");
  return value;
}

namespace detail {

Problem field_problem(std::string_view name, std::string_view what) {
  return bad_request("Field '" + std::string(name) + "' " + std::string(what));
}

}  // namespace detail
}  // namespace vmr::service::http
