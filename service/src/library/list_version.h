// The version of a user's paper lists (library_versions, moved on by triggers on every change a list
// shows) and the entity tag lists are answered with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/connection.h"

namespace vmr::service::library {

// The user's current list version; 0 before the user's library first changed.
vmr::Result<std::int64_t> list_version(db::Connection& connection, std::int64_t user_id);

// A weak entity tag naming the user and the version: one URL (the favourites) serves every user, so
// the user is part of the tag, and the same list may be sent compressed or not, so the tag is weak.
std::string list_etag(std::int64_t user_id, std::int64_t version);

// Whether an If-None-Match value names `etag` (weak comparison) or is "*".
bool etag_matches(std::string_view if_none_match, std::string_view etag);

}  // namespace vmr::service::library
