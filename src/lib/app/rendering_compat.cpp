/*
 * Switches hardware acceleration off when the machine exposes no render node, and leaves the
 * settings untouched otherwise.
 */
#include "app/rendering_compat.h"

#include <filesystem>
#include <system_error>

namespace vmr {
namespace {

bool has_gpu_render_node() {
  std::error_code ec;
  // A missing directory sets ec and gives an empty loop instead of throwing, so it counts as no
  // node.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
    if (entry.path().filename().string().starts_with("renderD")) return true;
  return false;
}

}  // namespace

void choose_compositing(WebKitSettings* settings) {
  if (!has_gpu_render_node())
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace vmr
