// GET /api/health: whether the service is up, and its version.
#pragma once

#include "http/router.h"

namespace vmr::service::api {

// Answers {"status": "ok", "version": "<build version>"}.
void add_health_routes(http::Router& router);

}  // namespace vmr::service::api
