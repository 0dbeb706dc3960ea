/*
 * Adds the announcement, analytics and admin overview routes by calling their own modules; it has
 * no handlers itself.
 */
#include "api/shell.h"

#include "api/admin_overview.h"
#include "api/analytics.h"
#include "api/announcement.h"

namespace vmr::service::api {

void add_shell_routes(http::Router& router, const ApiContext& context) {
  add_announcement_routes(router, context);
  add_analytics_routes(router, context);
  add_admin_overview_routes(router, context);
}

}  // namespace vmr::service::api
