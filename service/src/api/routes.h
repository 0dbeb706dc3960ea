// The whole API: each area of it adds its own routes from its own module.
#pragma once

#include "api/context.h"
#include "http/router.h"

namespace vmr::service::api {

// Adds the routes of every API area to `router`. `context` must outlive the router.
void add_api_routes(http::Router& router, const ApiContext& context);

}  // namespace vmr::service::api
