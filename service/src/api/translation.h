// The full-text translation endpoints under /api/papers/{id}/translation-document and the instant
// translation of POST /api/translate-text.
#pragma once

#include "api/context.h"
#include "http/router.h"

namespace vmr::service::api {

void add_translation_routes(http::Router& router, const ApiContext& context);

}  // namespace vmr::service::api
