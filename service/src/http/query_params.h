// Reading query parameters with bounds, so that handlers never see out-of-range values.
#pragma once

#include <cstdint>
#include <string_view>

#include "http/problem.h"
#include "http/request.h"

namespace vmr::service::http {

// The decimal integer in query parameter `name`, or `fallback` when it is absent. 400 naming the
// parameter when it is not a plain decimal integer or lies outside [min, max].
Outcome<std::int64_t> integer_query(const Request& request, std::string_view name, std::int64_t fallback,
                                    std::int64_t min, std::int64_t max);

}  // namespace vmr::service::http
