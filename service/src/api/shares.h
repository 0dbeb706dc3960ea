// Paper shares over HTTP (sharing/shares.h holds the rules).
//
//   POST   /api/papers/{id}/shares   (bearer) {"variant", "expires_in_days" = 7}
//          → 201 the share with "share_secret", the only time the secret is given
//   GET    /api/papers/{id}/shares   (bearer) → 200 [share, ...] without secrets, newest first
//   DELETE /api/shares/{id}          (bearer) → 204; the share is revoked
//   POST   /api/public/shares/{publicId}/launch  {"secret"} → 200 {"launch_code", "filename"}
//   POST   /api/public/shares/{publicId}/redeem  {"code"}   → 200 {"session_token", "filename", "variant"}
//   GET    /api/public/shares/{publicId}/file    "Authorization: Bearer <session_token>" → the PDF
//
// The public routes need no account. Their refusals: 404, 410 and 429 as sharing/shares.h says;
// 401 for a missing or dead session token; 400 for a malformed body.
#pragma once

#include "api/context.h"
#include "http/router.h"

namespace vmr::service::api {

// `context` (with its library) must outlive the router.
void add_share_routes(http::Router& router, const ApiContext& context);

}  // namespace vmr::service::api
