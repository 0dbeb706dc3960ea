// POST /api/analytics/pageview → 204: counts one view of a website page.
//
// The interface sends no body; the page is the one the request's Referer names, or the "path" query
// parameter when given. Nothing about the visitor is stored (no address, agent or account), only a
// counter per UTC day and page (see shell/page_views.h). Views that are not counted still answer
// 204: console pages, a missing or unusable Referer, and new pages on a day that already has
// shell::kMaxPagePathsPerDay of them. A "path" parameter that is no page path is a 400.
#pragma once

#include "api/context.h"
#include "http/router.h"

namespace vmr::service::api {

// `context` must outlive the router.
void add_analytics_routes(http::Router& router, const ApiContext& context);

}  // namespace vmr::service::api
