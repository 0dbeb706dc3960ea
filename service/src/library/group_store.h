// The paper_groups table: named statements, run on a connection the caller holds (inside its
// transaction where it needs one). Every statement is limited to one user's groups.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/connection.h"
#include "library/group.h"

namespace vmr::service::library {

// Every group of the user with its paper count, in tree order: each group before its children,
// siblings by sort_order then id, starting at the top level. Groups that cannot be reached from the
// top (which the service never creates) follow at the end.
vmr::Result<std::vector<Group>> list_groups(db::Connection& connection, std::int64_t user_id);

// nullopt when the user has no group with that id.
vmr::Result<std::optional<Group>> find_group(db::Connection& connection, std::int64_t user_id,
                                             std::int64_t id);

// The id of the user's system group, creating it (at the top level) when missing.
vmr::Result<std::int64_t> ensure_system_group(db::Connection& connection, std::int64_t user_id,
                                              std::int64_t now);

struct NewGroup {
  std::string name;
  std::optional<std::int64_t> parent_id;
  std::int64_t created_at = 0;
};

// Adds the group after its last sibling; gives its id.
vmr::Result<std::int64_t> insert_group(db::Connection& connection, std::int64_t user_id,
                                       const NewGroup& group);

vmr::Status rename_group(db::Connection& connection, std::int64_t user_id, std::int64_t id,
                         std::string_view name);

// Places group `id` under `parent_id` at `position` (0-based, clamped) among that parent's other
// non-system children, and numbers both the old and the new sibling list 0, 1, 2, ... The caller has
// checked that the parent is neither the group nor below it.
vmr::Status place_group(db::Connection& connection, std::int64_t user_id, std::int64_t id,
                        std::optional<std::int64_t> parent_id, std::int64_t position);

// The group and every group below it, parents before children (walks stop at a group already seen).
vmr::Result<std::vector<std::int64_t>> subtree_ids(db::Connection& connection, std::int64_t user_id,
                                                   std::int64_t id);

// Deletes the groups (which must hold no papers any more), children before parents.
vmr::Status delete_groups(db::Connection& connection, std::int64_t user_id,
                          const std::vector<std::int64_t>& ids);

}  // namespace vmr::service::library
