// GET /api/admin/overview (administrators) → 200 the console's overview figures: users, page views
// of the website and the general announcement (see shell/overview.h).
#pragma once

#include "api/context.h"
#include "http/router.h"

namespace vmr::service::api {

// `context` must outlive the router.
void add_admin_overview_routes(http::Router& router, const ApiContext& context);

}  // namespace vmr::service::api
