#include "app/web_footprint.h"

#include <memory>

namespace vmr {
namespace {

struct PressureSettingsFree {
  void operator()(WebKitMemoryPressureSettings* settings) const {
    webkit_memory_pressure_settings_free(settings);
  }
};
using PressureSettings = std::unique_ptr<WebKitMemoryPressureSettings, PressureSettingsFree>;

// Thresholds are fractions of the limit: above the conservative one caches are trimmed, above the
// strict one everything that can be rebuilt is dropped. The kill threshold stays off: a large PDF
// may need more than the limit, and losing the page would lose the reader's state.
struct Pressure {
  unsigned limit_mib;
  double conservative;
  double strict;
  double poll_seconds;
};

// The web process: the interface with one open paper settles well under 200 MiB.
constexpr Pressure kWebProcess{384, 0.4, 0.7, 10.0};
// The network process only carries the interface's own assets and the service's answers.
constexpr Pressure kNetworkProcess{128, 0.5, 0.8, 10.0};

PressureSettings pressure_settings(const Pressure& pressure) {
  PressureSettings settings(webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(settings.get(), pressure.limit_mib);
  webkit_memory_pressure_settings_set_conservative_threshold(settings.get(), pressure.conservative);
  webkit_memory_pressure_settings_set_strict_threshold(settings.get(), pressure.strict);
  webkit_memory_pressure_settings_set_kill_threshold(settings.get(), 0);
  webkit_memory_pressure_settings_set_poll_interval(settings.get(), pressure.poll_seconds);
  return settings;
}

}  // namespace

GObjectPtr<WebKitWebContext> create_web_context() {
  PressureSettings network = pressure_settings(kNetworkProcess);
  webkit_website_data_manager_set_memory_pressure_settings(network.get());
  PressureSettings web = pressure_settings(kWebProcess);
  GObjectPtr<WebKitWebContext> context(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", web.get(), nullptr)));
  // One document for the whole run: no memory cache of earlier pages or resources is worth keeping.
  // Set before the first web process starts, which reads it at launch.
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

}  // namespace vmr
