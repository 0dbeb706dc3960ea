// GET /api/models, GET /api/summary-modes and the summary stream
// POST /api/papers/{id}/summarize/stream.
#pragma once

#include "api/context.h"
#include "http/router.h"

namespace vmr::service::api {

void add_ai_routes(http::Router& router, const ApiContext& context);

}  // namespace vmr::service::api
