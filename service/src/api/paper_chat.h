// Paper chat: GET /api/paper-chat/config; the conversations of a paper (list, create, detail, delete)
// under /api/papers/{id}/chat/conversations; a question with its answer as an event stream
// (POST .../{cid}/messages); and stopping an answer (POST .../{cid}/cancel). Another user's paper or
// conversation answers 404.
#pragma once

#include "api/context.h"
#include "http/router.h"

namespace vmr::service::api {

void add_paper_chat_routes(http::Router& router, const ApiContext& context);

}  // namespace vmr::service::api
