// The annotation endpoints, every one for the signed-in caller (bearer token; 401 without):
//
//   GET    /api/papers/{id}/annotations  → 200 [Annotation, ...] of the paper, by page, then id
//   POST   /api/papers/{id}/annotations  {page, kind, color, rects, text, comment (notes)}
//                                        → 201 the new Annotation
//   DELETE /api/annotations/{id}         → 204
//
// Annotation and the rules a new one must meet: see library/annotation.h. Another user's paper or
// annotation is answered 404 like a missing one. Refusals are {"detail": "..."} in Chinese: 400 for a
// field that breaks the rules, 404, and 413 for a body over 512 KiB, which nothing that passes the
// rules can reach.
#pragma once

#include "api/context.h"
#include "http/router.h"

namespace vmr::service::api {

// `context` must outlive the router.
void add_annotation_routes(http::Router& router, const ApiContext& context);

}  // namespace vmr::service::api
