// The small native facilities the page may use besides files and HTTP: application information,
// read-only window queries with the drag and the maximise toggle, and restart. (The start-up URLs
// belong to the deep-link facility, deep_link/deep_links.h.)
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/bridge.h"

namespace vmr {

struct NativeFacilityContext {
  std::vector<std::string> launch_argv;  // for restart
  // The executable a restart runs instead of the current one (a newly installed update); may be empty.
  std::function<std::optional<std::string>()> restart_executable;
};

void register_native_facilities(Bridge& bridge, NativeFacilityContext context);

}  // namespace vmr
