// The endpoints behind the interface's frame and the console's first page: the announcement
// (api/announcement.h), page-view analytics (api/analytics.h) and the overview
// (api/admin_overview.h).
#pragma once

#include "api/context.h"
#include "http/router.h"

namespace vmr::service::api {

// `context` must outlive the router.
void add_shell_routes(http::Router& router, const ApiContext& context);

}  // namespace vmr::service::api
