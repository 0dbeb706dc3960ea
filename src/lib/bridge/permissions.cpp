#include "bridge/permissions.h"

#include <array>
#include <string>

namespace vmr {
namespace {

struct FacilityRule {
  std::string_view facility;
  std::initializer_list<std::string_view> ops;
};

// Read-only queries, the drag and the maximise toggle for the window; scoped file and HTTP access;
// restart only for process control. Everything else (creating, closing or resizing windows,
// listing, deleting or renaming files, quitting, more URL schemes) is absent on purpose.
const std::array<FacilityRule, 8> kAllowed{{
    {"app", {"name", "version", "identifier"}},
    {"window",
     {"is_maximized", "inner_size", "scale_factor", "is_focused", "title", "start_dragging",
      "toggle_maximize"}},
    {"deep_link", {"get_current"}},
    {"fs", {"open", "read_file", "write", "write_file"}},
    {"resources", {"close"}},
    {"http", {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel", "fetch_cancel_body"}},
    {"process", {"restart"}},
    {"updater", {"check", "download", "install", "download_and_install", "close"}},
}};

}  // namespace

Status check_caller(std::string_view window_label, std::string_view caller_origin,
                    std::string_view app_origin, bool token_matches) {
  if (window_label != "main")
    return Error{"not allowed: window `" + std::string(window_label) + "` is not in the permission set"};
  if (caller_origin != app_origin)
    return Error{"not allowed: origin `" + std::string(caller_origin) + "` has no access to the host"};
  if (!token_matches) return Error{"not allowed: the call did not come from the interface's own page"};
  return Ok{};
}

Status check_facility_op(std::string_view facility, std::string_view op) {
  for (const FacilityRule& rule : kAllowed) {
    if (rule.facility != facility) continue;
    for (std::string_view allowed : rule.ops)
      if (allowed == op) return Ok{};
    return Error{std::string(facility) + "." + std::string(op) + " not allowed by the permission set"};
  }
  return Error{"facility `" + std::string(facility) + "` not allowed by the permission set"};
}

}  // namespace vmr
