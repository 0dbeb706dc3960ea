// Turns an errno value into an Error that keeps its context (a path, a URL).
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vmr {

// "<context>: <strerror text>", or the bare system text when there is no context.
inline Error errno_error(int err, std::string_view context = {}) {
  std::string text = std::strerror(err);
  if (context.empty()) return Error{text};
  return Error{std::string(context) + ": " + text};
}

}  // namespace vmr
