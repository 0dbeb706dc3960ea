// The rename-batch endpoints (POST /api/groups/{id}/rename, GET /api/batch/{id} and the batch's
// ZIP, BibTeX and RIS), and the same exports for a whole group (GET /api/groups/{id}/export/{format})
// and for chosen papers (POST /api/papers/export/{format} with {"paper_ids": [...]}).
#pragma once

#include "api/context.h"
#include "http/router.h"

namespace vmr::service::api {

void add_rename_batch_routes(http::Router& router, const ApiContext& context);

}  // namespace vmr::service::api
