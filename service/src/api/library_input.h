// Reading the ids and JSON members of the library endpoints. Refusals are 400s with a Chinese
// detail, shown by the library screens as they stand.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "http/problem.h"
#include "http/request.h"

namespace vmr::service::api {

// The id in path placeholder `name`: a positive decimal integer without sign or leading zero;
// nullopt for anything else (no record can have such an id: the caller answers 404).
std::optional<std::int64_t> path_id(const http::Request& request, std::string_view name);

// Member `name` as an id (a positive integer). Absent or null gives nullopt; another value is a 400.
http::Outcome<std::optional<std::int64_t>> id_member(const nlohmann::json& object, std::string_view name);

// Member `name` as an integer. Absent or null gives nullopt; another value is a 400.
http::Outcome<std::optional<std::int64_t>> integer_member(const nlohmann::json& object,
                                                          std::string_view name);

// Member `name` as a boolean; absent, null or another value is a 400.
http::Outcome<bool> boolean_member(const nlohmann::json& object, std::string_view name);

}  // namespace vmr::service::api
