// GET /api/me/usage and /api/membership/{plans,me,storage,ledger}, and the administrators'
// PUT /api/admin/membership/plans/{code} that changes a plan's rights.
#pragma once

#include "api/context.h"
#include "http/router.h"

namespace vmr::service::api {

void add_membership_routes(http::Router& router, const ApiContext& context);

}  // namespace vmr::service::api
