/*
 * Carries out the operations on a user's groups, each answering with data or with an HTTP problem.
 * Names and positions are checked before the database is used. The writes then run inside one
 * in_transaction call, which checks that the group belongs to the user, changes rows through the
 * store functions and, except for a removal, reads the group back for the answer. Store failures
 * become internal errors that name the operation. Removing a group also deletes stored files, and
 * that waits until the transaction has succeeded.
 */
#include "library/groups.h"

#include <algorithm>

#include "db/transaction.h"
#include "library/group_store.h"
#include "library/in_transaction.h"
#include "library/names.h"
#include "library/paper_store.h"

namespace vmr::service::library {
namespace {

// Both problems are 404 but carry different messages, so the client can tell whether the group or
// the chosen parent is missing.
http::Problem group_not_found() { return http::Problem{404, kGroupNotFound, {}, false}; }
http::Problem parent_not_found() { return http::Problem{404, kParentNotFound, {}, false}; }
http::Problem system_group_refused(std::string_view what) {
  return http::Problem{403, "系统分组不能" + std::string(what), {}, false};
}

// The group, or 404 (also for the system group when `refuse_system` names the operation: 403).
http::Outcome<Group> owned_group(db::Connection& connection, std::int64_t user_id, std::int64_t id,
                                 std::string_view refuse_system = {}) {
  // The look-up is limited to the user, so another user's group gives the same 404 as an id that
  // does not exist.
  vmr::Result<std::optional<Group>> group = find_group(connection, user_id, id);
  if (!group) return http::internal_error(group.error(), "looking up a group");
  if (!group.value()) return group_not_found();
  // With the default empty `refuse_system` the system group passes, as plain reads and parent
  // look-ups need.
  if (group.value()->is_system && !refuse_system.empty()) return system_group_refused(refuse_system);
  return *group.value();
}

// Reads the row again inside the same transaction, so that the answer has the values the database
// computed, such as sort_order and paper_count.
http::Outcome<Group> reread(db::Connection& connection, std::int64_t user_id, std::int64_t id) {
  return owned_group(connection, user_id, id);
}

}  // namespace

Groups::Groups(db::Database& database, const common::Clock& clock, const PaperFiles& files)
    : database_(database), clock_(clock), files_(files) {}

http::Outcome<std::vector<Group>> Groups::list(std::int64_t user_id) {
  // A read that never writes: the system group exists for every user who has listed groups once.
  http::Outcome<std::vector<Group>> read =
      database_.with_connection([&](db::Connection& connection) -> http::Outcome<std::vector<Group>> {
        // A deferred SQLite transaction takes no write lock at the start, so the common listing
        // does not compete with writers. Nothing is written, so no commit follows.
        vmr::Result<db::Transaction> reading =
            db::Transaction::begin(connection, db::Transaction::Mode::deferred);
        if (!reading) return http::internal_error(reading.error(), "listing groups");
        vmr::Result<std::vector<Group>> groups = list_groups(connection, user_id);
        if (!groups) return http::internal_error(groups.error(), "listing groups");
        return std::move(groups).value();
      });
  // Returns at once on a failure or when the system group is in the list. Only a user without one
  // goes on to the writing transaction. The failure test must come first, because a failed outcome
  // has no value to search.
  if (!read || std::ranges::any_of(read.value(), &Group::is_system)) return read;
  return in_transaction<std::vector<Group>>(
      database_, "listing groups", [&](db::Connection& connection) -> http::Outcome<std::vector<Group>> {
        vmr::Result<std::int64_t> system = ensure_system_group(connection, user_id, clock_.unix_seconds());
        if (!system) return http::internal_error(system.error(), "creating the system group");
        // The list is read afresh, since the first one lacks the system group and other groups may
        // have been added between the two transactions.
        vmr::Result<std::vector<Group>> groups = list_groups(connection, user_id);
        if (!groups) return http::internal_error(groups.error(), "listing groups");
        return std::move(groups).value();
      });
}

http::Outcome<Group> Groups::find(std::int64_t user_id, std::int64_t id) {
  return database_.with_connection(
      [&](db::Connection& connection) { return owned_group(connection, user_id, id); });
}

// Gives the existing system group or creates it. As it may write, it runs in a transaction even
// when the group is already there.
http::Outcome<Group> Groups::system_group(std::int64_t user_id) {
  return in_transaction<Group>(
      database_, "creating the system group", [&](db::Connection& connection) -> http::Outcome<Group> {
        vmr::Result<std::int64_t> id = ensure_system_group(connection, user_id, clock_.unix_seconds());
        if (!id) return http::internal_error(id.error(), "creating the system group");
        return reread(connection, user_id, id.value());
      });
}

http::Outcome<Group> Groups::create(std::int64_t user_id, std::string_view raw_name,
                                    std::optional<std::int64_t> parent_id) {
  http::Outcome<std::string> name = check_group_name(raw_name);
  if (!name) return std::move(name).problem();
  return in_transaction<Group>(
      database_, "creating a group", [&](db::Connection& connection) -> http::Outcome<Group> {
        // The system group sorts first among its siblings, so it is made before any other group.
        vmr::Result<std::int64_t> system = ensure_system_group(connection, user_id, clock_.unix_seconds());
        if (!system) return http::internal_error(system.error(), "creating the system group");
        if (parent_id) {
          http::Outcome<Group> parent = owned_group(connection, user_id, *parent_id);
          // Only the 404 is reworded to speak of the parent; an internal error passes through
          // unchanged.
          if (!parent)
            return parent.problem().status == 404 ? parent_not_found() : std::move(parent).problem();
        }
        vmr::Result<std::int64_t> id =
            insert_group(connection, user_id, NewGroup{name.value(), parent_id, clock_.unix_seconds()});
        if (!id) return http::internal_error(id.error(), "creating a group");
        return reread(connection, user_id, id.value());
      });
}

http::Outcome<Group> Groups::rename(std::int64_t user_id, std::int64_t id, std::string_view raw_name) {
  http::Outcome<std::string> name = check_group_name(raw_name);
  if (!name) return std::move(name).problem();
  return in_transaction<Group>(
      database_, "renaming a group", [&](db::Connection& connection) -> http::Outcome<Group> {
        // The word passed here ends the 403 message shown for the system group, and the check
        // comes before any change.
        http::Outcome<Group> group = owned_group(connection, user_id, id, "重命名");
        if (!group) return group;
        if (vmr::Status renamed = rename_group(connection, user_id, id, name.value()); !renamed) {
          return http::internal_error(renamed.error(), "renaming a group");
        }
        return reread(connection, user_id, id);
      });
}

// Without a parent the group moves to the top level, and without a position it goes last among its
// new siblings.
http::Outcome<Group> Groups::move(std::int64_t user_id, std::int64_t id,
                                  std::optional<std::int64_t> parent_id,
                                  std::optional<std::int64_t> position) {
  if (position && *position < 0) return http::bad_request("位置不能为负数");
  return in_transaction<Group>(
      database_, "moving a group", [&](db::Connection& connection) -> http::Outcome<Group> {
        http::Outcome<Group> group = owned_group(connection, user_id, id, "移动");
        if (!group) return group;
        if (parent_id) {
          http::Outcome<Group> parent = owned_group(connection, user_id, *parent_id);
          if (!parent)
            return parent.problem().status == 404 ? parent_not_found() : std::move(parent).problem();
          // The list starts with the group itself, so one search refuses both the group and its
          // descendants as parent. If 5 holds 7 and 7 holds 9, the list is 5, 7, 9 and moving 5
          // under 9 gives 409; otherwise the three would form a cycle cut off from the top level.
          // The check shares the transaction with the move, so that the tree cannot change in
          // between.
          vmr::Result<std::vector<std::int64_t>> below = subtree_ids(connection, user_id, id);
          if (!below) return http::internal_error(below.error(), "moving a group");
          if (std::find(below.value().begin(), below.value().end(), *parent_id) != below.value().end()) {
            return http::Problem{409, "不能把分组移到它自己或它的子分组里", {}, false};
          }
        }
        // place_group cuts the position to the number of siblings, so the largest integer means
        // the end.
        std::int64_t at = position.value_or(INT64_MAX);
        if (vmr::Status placed = place_group(connection, user_id, id, parent_id, at); !placed) {
          return http::internal_error(placed.error(), "moving a group");
        }
        return reread(connection, user_id, id);
      });
}

// Deletes the group with its subgroups and their papers, and answers with the ids of the deleted
// groups. The order inside the transaction matters: removal hook, papers, storage count, then
// groups.
http::Outcome<std::vector<std::int64_t>> Groups::remove(std::int64_t user_id, std::int64_t id) {
  // Both are filled inside the transaction but used after it, so they are declared outside the
  // lambda.
  RemovedFiles removed;
  AfterPaperRemoval after;
  http::Outcome<std::vector<std::int64_t>> deleted = in_transaction<std::vector<std::int64_t>>(
      database_, "deleting a group",
      [&](db::Connection& connection) -> http::Outcome<std::vector<std::int64_t>> {
        http::Outcome<Group> group = owned_group(connection, user_id, id, "删除");
        if (!group) return std::move(group).problem();
        vmr::Result<std::vector<std::int64_t>> ids = subtree_ids(connection, user_id, id);
        if (!ids) return http::internal_error(ids.error(), "deleting a group");
        // The hook must run before the papers are deleted, because it is given their ids, which
        // are looked up from the records.
        vmr::Result<AfterPaperRemoval> hooked = run_removal_hook(connection, user_id, ids.value());
        if (!hooked) return http::internal_error(hooked.error(), "deleting a group's papers");
        after = std::move(hooked).value();
        vmr::Result<RemovedFiles> papers = delete_group_papers(connection, user_id, ids.value());
        if (!papers) return http::internal_error(papers.error(), "deleting a group's papers");
        // The bytes are passed as a negative amount: papers of 3000 bytes in total change the
        // user's count by -3000. Doing this in the same transaction keeps the count in step with
        // the records.
        if (vmr::Status freed = add_storage_used(connection, user_id, -papers.value().bytes); !freed) {
          return http::internal_error(freed.error(), "deleting a group's papers");
        }
        // The groups go last, since delete_groups expects them to hold no papers any more.
        if (vmr::Status gone = delete_groups(connection, user_id, ids.value()); !gone) {
          return http::internal_error(gone.error(), "deleting a group");
        }
        // The results are moved out only after the last step that can fail, and `ids` only after
        // its last use.
        removed = std::move(papers).value();
        return std::move(ids).value();
      });
  // The records are gone for good only now; a file left behind by a failure here costs disk space,
  // never a record without its file.
  if (deleted) {
    for (const std::string& key : removed.file_keys) files_.remove(user_id, key);
    // `after` is empty when no hook is set, when the groups held no papers or when the hook
    // returned nothing to run.
    if (after) after();
  }
  return deleted;
}

// Collects the papers of all the given groups and passes them to the hook in one call, on the
// caller's connection and so inside its transaction. An error from the hook makes the caller give
// up the whole removal.
vmr::Result<AfterPaperRemoval> Groups::run_removal_hook(db::Connection& connection, std::int64_t user_id,
                                                        const std::vector<std::int64_t>& group_ids) const {
  if (!removal_hook_) return AfterPaperRemoval();
  vmr::Result<std::vector<std::int64_t>> papers = group_paper_ids(connection, user_id, group_ids);
  if (!papers) return papers.error();
  // With no papers the hook is skipped, so it never gets an empty list.
  if (papers.value().empty()) return AfterPaperRemoval();
  return removal_hook_(connection, user_id, papers.value());
}

}  // namespace vmr::service::library
