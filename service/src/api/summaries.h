// The stored summaries of the signed-in user: GET /api/summaries, GET /api/summaries/{id}, the report
// status and the report (GET and POST /api/summaries/{id}/report), and the Word export
// GET /api/summaries/{id}/docx. Another user's summary answers 404.
#pragma once

#include "api/context.h"
#include "http/router.h"

namespace vmr::service::api {

void add_summary_routes(http::Router& router, const ApiContext& context);

}  // namespace vmr::service::api
