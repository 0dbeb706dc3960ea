// The announcement endpoints:
//
//   GET    /api/announcement[?client=desktop|web]        public   → 200 the announcement
//   PUT    /api/admin/announcement[?client=desktop|web]  admins   {enabled, text, maintenance,
//                                                                   full_maintenance} → 200 it, stored
//   DELETE /api/admin/announcement[?client=desktop|web]  admins   → 200 what that audience sees now
//
// The announcement is {"enabled", "text", "maintenance", "full_maintenance"}. Without "client" the
// general announcement is read or written; with it, that client's own, which GET falls back from to
// the general one while the client has none (see shell/announcement.h).
#pragma once

#include "api/context.h"
#include "http/router.h"

namespace vmr::service::api {

// `context` must outlive the router.
void add_announcement_routes(http::Router& router, const ApiContext& context);

}  // namespace vmr::service::api
