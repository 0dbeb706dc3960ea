/*
 * Answers one route with the console's figures: the caller must pass as an administrator before
 * the database is touched, then the figures are read on one connection and sent as JSON.
 */
#include "api/admin_overview.h"

#include "api/admin_access.h"
#include "shell/overview.h"

namespace vmr::service::api {
namespace {

http::Outcome<http::Reply> overview(const ApiContext& context, const http::Request& request) {
  if (http::Outcome<accounts::User> admin = require_admin(context, request); !admin) {
    return std::move(admin).problem();
  }
  // Read once, so that all figures refer to the same moment.
  std::int64_t now = context.clock.unix_seconds();
  vmr::Result<shell::Overview> figures = context.database.with_connection(
      [&](db::Connection& connection) { return shell::read_overview(connection, now); });
  if (!figures) return http::internal_error(figures.error(), "reading the overview");
  // Without no-store a browser could show old figures.
  return http::Reply::json(shell::to_json(figures.value())).with_header("Cache-Control", "no-store");
}

}  // namespace

void add_admin_overview_routes(http::Router& router, const ApiContext& context) {
  router.get("/api/admin/overview", [&context](const http::Request& r) { return overview(context, r); });
}

}  // namespace vmr::service::api
