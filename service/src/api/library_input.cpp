/*
 * Reads ids from request paths and typed members from JSON bodies. A bad path id is an empty
 * optional whose answer the caller chooses, while a bad member becomes a ready 400 that names the
 * field.
 */
#include "api/library_input.h"

#include <charconv>
#include <string>

namespace vmr::service::api {
namespace {

// The JSON library stores large positive numbers as unsigned, so 9223372036854775808 is an integer
// to it but would turn negative when read as int64. Such values are refused here.
bool is_integer(const nlohmann::json& value) {
  return value.is_number_integer() &&
         !(value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX));
}

}  // namespace

std::optional<std::int64_t> path_id(const http::Request& request, std::string_view name) {
  std::string_view text = request.path_param(name);
  // One spelling per id: "7" passes, while "07" and "0" do not.
  if (text.empty() || text.front() == '0') return std::nullopt;
  std::int64_t id = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // Parsing stops at the first non-digit, so "12a" gives 12 with `end` short of the text's end. A
  // minus sign does parse, and the sign test catches it.
  if (error != std::errc() || end != text.data() + text.size() || id <= 0) return std::nullopt;
  return id;
}

http::Outcome<std::optional<std::int64_t>> id_member(const nlohmann::json& object, std::string_view name) {
  auto it = object.find(std::string(name));
  if (it == object.end() || it->is_null()) return std::optional<std::int64_t>();
  if (!is_integer(*it) || it->get<std::int64_t>() <= 0) {
    return http::bad_request("字段 " + std::string(name) + " 必须是正整数或 null");
  }
  return std::optional<std::int64_t>(it->get<std::int64_t>());
}

http::Outcome<std::optional<std::int64_t>> integer_member(const nlohmann::json& object,
                                                          std::string_view name) {
  auto it = object.find(std::string(name));
  if (it == object.end() || it->is_null()) return std::optional<std::int64_t>();
  if (!is_integer(*it)) return http::bad_request("字段 " + std::string(name) + " 必须是整数");
  return std::optional<std::int64_t>(it->get<std::int64_t>());
}

http::Outcome<bool> boolean_member(const nlohmann::json& object, std::string_view name) {
  auto it = object.find(std::string(name));
  if (it == object.end() || it->is_null()) return http::bad_request("缺少字段 " + std::string(name));
  if (!it->is_boolean()) return http::bad_request("字段 " + std::string(name) + " 必须是布尔值");
  return it->get<bool>();
}

}  // namespace vmr::service::api
