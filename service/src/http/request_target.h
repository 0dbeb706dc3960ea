// Hostile-input checks on the request target, run before any routing.
#pragma once

#include <optional>
#include <string_view>

#include "http/problem.h"

namespace vmr::service::http {

// A 400 problem when the target (as sent, path and query) has a '%' that is not followed by two hex
// digits, or when the decoded path does not start with "/", holds a NUL byte (raw or as %00) or has a
// ".." segment (however it was encoded). nullopt when the target is acceptable.
std::optional<Problem> check_request_target(std::string_view raw_target, std::string_view decoded_path);

}  // namespace vmr::service::http
