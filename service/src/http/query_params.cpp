/*
 * Parses one query parameter as a bounded 64-bit integer, turning bad input into a 400 problem.
 */
#include "http/query_params.h"

#include <charconv>
#include <optional>
#include <string>

namespace vmr::service::http {

Outcome<std::int64_t> integer_query(const Request& request, std::string_view name, std::int64_t fallback,
                                    std::int64_t min, std::int64_t max) {
  std::optional<std::string> text = request.query(name);
  // The fallback is returned as given, without a check against min and max.
  if (!text) return fallback;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // from_chars stops at the first character it cannot use, so "12x" parses as 12 but leaves `end`
  // short of the text; overflow is reported through `error`.
  bool whole = error == std::errc() && end == text->data() + text->size() && !text->empty();
  if (!whole || value < min || value > max) {
    return bad_request("Query parameter '" + std::string(name) + "' must be an integer from " +
                       std::to_string(min) + " to " + std::to_string(max));
  }
  return value;
}

}  // namespace vmr::service::http
