// Reading the JSON bodies of the account endpoints. Their refusals are shown to the user by the
// sign-in screens as they stand, so they are written in the interface's language.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "http/problem.h"
#include "http/request.h"

namespace vmr::service::api {

// The body as a JSON object. 400 when it is empty, is not JSON, or is another JSON value.
http::Outcome<nlohmann::json> read_json_object(const http::Request& request);

// String member `name`. An absent or null member is "" when `required` is false and a 400 when it is
// true; a member of another type is always a 400 that names it.
http::Outcome<std::string> string_member(const nlohmann::json& object, std::string_view name, bool required);

}  // namespace vmr::service::api
