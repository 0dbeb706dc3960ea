// The group endpoints, every one for the signed-in caller (bearer token; 401 without):
//
//   GET    /api/groups                 → 200 [Group, ...] in tree order (the system group is made on
//                                         first use)
//   POST   /api/groups                 {name, parent_id (null: top level)} → 201 the new Group
//   PATCH  /api/groups/{id}            {name} → 200 the Group
//   PATCH  /api/groups/{id}/move       {parent_id (null: top level), position} → 200 the Group
//   DELETE /api/groups/{id}            → 200 {"deleted": [ids]}: the group, its subgroups and every
//                                         paper in them are gone
//
// Group: {"id", "name", "parent_id", "sort_order", "paper_count", "is_system"}. Another user's group
// is answered 404 like a missing one. Refusals are {"detail": "..."} in Chinese (library/groups.h
// gives the statuses).
#pragma once

#include "api/context.h"
#include "http/router.h"

namespace vmr::service::api {

// `context` (with its library) must outlive the router.
void add_group_routes(http::Router& router, const ApiContext& context);

}  // namespace vmr::service::api
