// Reading JSON request bodies and their fields, with 400 problems that name what is wrong.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "http/problem.h"
#include "http/request.h"

namespace vmr::service::http {

// The body parsed as JSON. 400 for an empty body or malformed JSON; the detail carries the parser's
// position and reason.
Outcome<nlohmann::json> parse_json_body(const Request& request);
// As parse_json_body, and 400 unless the value is a JSON object.
Outcome<nlohmann::json> parse_json_object_body(const Request& request);

// Reads member `name` of `object` as T: std::string, bool, std::int64_t, double or nlohmann::json
// (any value). 400 "Field 'name' is required" when absent or null, "Field 'name' must be <kind>"
// when of another type.
template <class T>
Outcome<T> required_field(const nlohmann::json& object, std::string_view name);

// As required_field, but absent and null give nullopt.
template <class T>
Outcome<std::optional<T>> optional_field(const nlohmann::json& object, std::string_view name);

namespace detail {

template <class T>
struct JsonKind;
template <>
struct JsonKind<std::string> {
  static constexpr std::string_view name = "a string";
  static bool fits(const nlohmann::json& v) { return v.is_string(); }
};
template <>
struct JsonKind<bool> {
  static constexpr std::string_view name = "a boolean";
  static bool fits(const nlohmann::json& v) { return v.is_boolean(); }
};
template <>
struct JsonKind<std::int64_t> {
  static constexpr std::string_view name = "an integer";
  static bool fits(const nlohmann::json& v) {
    return v.is_number_integer() &&
           !(v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX));
  }
};
template <>
struct JsonKind<double> {
  static constexpr std::string_view name = "a number";
  static bool fits(const nlohmann::json& v) { return v.is_number(); }
};
template <>
struct JsonKind<nlohmann::json> {
  static constexpr std::string_view name = "a JSON value";
  static bool fits(const nlohmann::json&) { return true; }
};

Problem field_problem(std::string_view name, std::string_view what);

}  // namespace detail

template <class T>
Outcome<std::optional<T>> optional_field(const nlohmann::json& object, std::string_view name) {
  auto it = object.find(std::string(name));
  if (it == object.end() || it->is_null()) return std::optional<T>();
  if (!detail::JsonKind<T>::fits(*it)) {
    return detail::field_problem(name, "must be " + std::string(detail::JsonKind<T>::name));
  }
  return std::optional<T>(it->template get<T>());
}

template <class T>
Outcome<T> required_field(const nlohmann::json& object, std::string_view name) {
  Outcome<std::optional<T>> value = optional_field<T>(object, name);
  if (!value) return std::move(value).problem();
  if (!value.value()) return detail::field_problem(name, "is required");
  return std::move(*value.value());
}

}  // namespace vmr::service::http
