// The citation endpoints of the Word task pane: library search, CSL records of papers, the CSL styles
// and locales, the entry template derived from an example, and the add-in's latest installer release.
#pragma once

#include "api/context.h"
#include "http/router.h"

namespace vmr::service::api {

void add_cite_routes(http::Router& router, const ApiContext& context);

}  // namespace vmr::service::api
