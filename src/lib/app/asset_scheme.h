// Serves the embedded interface over the host's own URI scheme, with the content-security policy
// on every HTML answer.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "assets/asset_table.h"

namespace vmr {

// Registers the scheme on `context` (secure and CORS-enabled). `table` and the policy are copied
// into the handler, which lives as long as the context.
void register_asset_scheme(WebKitWebContext* context, AssetTable table, std::string csp);

}  // namespace vmr
