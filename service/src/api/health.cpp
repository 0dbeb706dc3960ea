/*
 * Answers a health probe with a fixed status and the build's version, consulting no other
 * component.
 */
#include "api/health.h"

#include "build_settings.h"

namespace vmr::service::api {

void add_health_routes(http::Router& router) {
  router.get("/api/health", [](const http::Request&) -> http::Outcome<http::Reply> {
    return http::Reply::json({{"status", "ok"}, {"version", std::string(vmr::settings::kVersion)}});
  });
}

}  // namespace vmr::service::api
