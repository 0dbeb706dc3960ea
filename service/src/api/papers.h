// The paper endpoints, every one for the signed-in caller (bearer token; 401 without):
//
//   GET    /api/groups/{id}/papers          → 200 [Paper, ...] directly in the group, newest first
//   GET    /api/library/favorites           → 200 [Paper, ...] the favourites, newest first
//   GET    /api/papers/{id}                 → 200 Paper
//   PATCH  /api/papers/{id}                 {filename?, group_id?, title_zh?} → 200 Paper (title_zh
//                                             "" or null clears it)
//   PATCH  /api/papers/{id}/favorite        {is_favorite} → 200 Paper
//   DELETE /api/papers/{id}                 → 204; the stored PDF goes with the record
//   POST   /api/papers/{id}/title-zh/generate  (no body) → 200 Paper with the new title_zh, made by
//                                             the built-in glossary translator
//
// Uploads (POST /api/groups/{id}/papers) are api/paper_upload.h's. Paper: see library/paper.h.
// Another user's paper or group is answered 404 like a missing one. Refusals are {"detail": "..."} in
// Chinese (library/papers.h gives the statuses).
#pragma once

#include "api/context.h"
#include "http/router.h"

namespace vmr::service::api {

// `context` (with its library) must outlive the router.
void add_paper_routes(http::Router& router, const ApiContext& context);

}  // namespace vmr::service::api
