// The command-line options that set the HTTP server's limits (http/limits.h):
//
//   --max-header-bytes N  --max-headers N  --max-target-bytes N  --idle-timeout S  --header-deadline S
//   --body-deadline S  --max-connections N  --max-connections-per-address N  --listen-backlog N
//   --worker-threads N  --max-stream-buffer-bytes N
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "http/limits.h"

namespace vmr::service::app {

bool is_limit_option(std::string_view name);
// Sets the limit `name` from `value` (a positive whole number within the option's range).
vmr::Status apply_limit_option(http::ServerLimits& limits, std::string_view name, std::string_view value);
// The lines of the usage text that describe these options.
std::string limit_usage();

}  // namespace vmr::service::app
