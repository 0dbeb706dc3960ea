// The group tree of each user: listing, creating, renaming, moving and deleting groups. The rules
// live here and decide the HTTP status of every refusal; the API module only reads requests and
// writes answers.
//
// Every operation acts on the caller's own groups only: another user's group id is answered exactly
// like an id that does not exist (404), so that ids cannot be probed. Every user has one system
// group, created on first use, which cannot be renamed, moved or deleted. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "db/database.h"
#include "http/problem.h"
#include "library/group.h"
#include "library/paper_files.h"
#include "library/paper_removal.h"

namespace vmr::service::library {

// 404 details.
inline constexpr const char* kGroupNotFound = "分组不存在";
inline constexpr const char* kParentNotFound = "目标分组不存在";

class Groups {
 public:
  // All references must outlive this object.
  Groups(db::Database& database, const common::Clock& clock, const PaperFiles& files);

  // Every group of the user in tree order (see list_groups), the system group created if missing.
  http::Outcome<std::vector<Group>> list(std::int64_t user_id);

  // The group; 404 when the user has none with that id.
  http::Outcome<Group> find(std::int64_t user_id, std::int64_t id);

  // The user's system group, created if missing.
  http::Outcome<Group> system_group(std::int64_t user_id);

  // A new group after its last sibling, at the top level or under `parent_id`. 400 for a bad name,
  // 404 when the parent is not the user's.
  http::Outcome<Group> create(std::int64_t user_id, std::string_view name,
                              std::optional<std::int64_t> parent_id);

  // 400 for a bad name, 403 for the system group, 404 when the group is not the user's.
  http::Outcome<Group> rename(std::int64_t user_id, std::int64_t id, std::string_view name);

  // Moves the group under `parent_id` (the top level when nullopt) at `position`, the 0-based index
  // among the parent's non-system children without the moved group (clamped to the end; the end when
  // nullopt). 400 for a negative position, 403 for the system group, 404 when the group or the parent
  // is not the user's, 409 when the parent is the group itself or lies below it (nothing changes).
  http::Outcome<Group> move(std::int64_t user_id, std::int64_t id, std::optional<std::int64_t> parent_id,
                            std::optional<std::int64_t> position);

  // Deletes the group, every group below it and every paper in them (records first, then files), and
  // gives the ids of the deleted groups, the group's own first. 403 for the system group, 404 when the
  // group is not the user's.
  http::Outcome<std::vector<std::int64_t>> remove(std::int64_t user_id, std::int64_t id);
  // Set once at start-up, before any request; runs for the papers a group deletion takes with it.
  void set_removal_hook(PaperRemovalHook hook) { removal_hook_ = std::move(hook); }

 private:
  vmr::Result<AfterPaperRemoval> run_removal_hook(db::Connection& connection, std::int64_t user_id,
                                                  const std::vector<std::int64_t>& group_ids) const;

  db::Database& database_;
  PaperRemovalHook removal_hook_;
  const common::Clock& clock_;
  const PaperFiles& files_;
};

}  // namespace vmr::service::library
