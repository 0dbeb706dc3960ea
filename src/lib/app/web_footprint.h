// The web engine's memory settings for a single-window, single-document application.
#pragma once

#include <webkit2/webkit2.h>

#include "app/gobject_ptr.h"

namespace vmr {

// A web context whose web processes keep their memory near what one document needs: no cache of
// earlier pages or resources, and WebKit's memory-pressure handler releasing caches (never killing
// the process) well before it would on its own. Also sets the network process's memory pressure
// settings, which apply to network processes started afterwards. Call before any web view exists.
GObjectPtr<WebKitWebContext> create_web_context();

}  // namespace vmr
