/*
 * Runs the SQL on the paper_groups table, with the user id bound as ?1 in each statement. Rows
 * become groups through read_group, which depends on the column order that the two group SELECTs
 * share. list_groups turns the flat rows into a tree walk; subtree_ids builds on it and yields the
 * parents-first list that delete_groups walks backwards. No function here opens a transaction, so
 * one that writes several rows, such as place_group, can stop halfway on an error and leaves the
 * rollback to its caller.
 */
#include "library/group_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <unordered_set>

#include "db/query.h"

namespace vmr::service::library {
namespace {

constexpr std::string_view kListGroups =
    "SELECT g.id, g.name, g.parent_id, g.sort_order, g.is_system, "
    "(SELECT count(*) FROM papers p WHERE p.group_id = g.id) "
    "FROM paper_groups g WHERE g.user_id = ?1 ORDER BY g.sort_order, g.id";
// The column list must stay the same as in kListGroups, because read_group reads both by position.
constexpr std::string_view kFindGroup =
    "SELECT g.id, g.name, g.parent_id, g.sort_order, g.is_system, "
    "(SELECT count(*) FROM papers p WHERE p.group_id = g.id) "
    "FROM paper_groups g WHERE g.user_id = ?1 AND g.id = ?2";
constexpr std::string_view kFindSystemGroup =
    "SELECT id FROM paper_groups WHERE user_id = ?1 AND is_system = 1";
// The sort order -1 puts the system group ahead of the other top-level groups, which are numbered
// from 0.
constexpr std::string_view kInsertSystemGroup =
    "INSERT INTO paper_groups (user_id, parent_id, name, sort_order, is_system, created_at) "
    "VALUES (?1, NULL, ?2, -1, 1, ?3)";
// With no siblings max() is NULL, so coalesce gives -1 and the first child gets 0; after siblings
// 0, 1 and 4 the new group gets 5. `IS` is needed instead of `=` so that a NULL ?2 matches the
// top-level rows.
constexpr std::string_view kInsertGroup =
    "INSERT INTO paper_groups (user_id, parent_id, name, sort_order, is_system, created_at) "
    "VALUES (?1, ?2, ?3, (SELECT coalesce(max(sort_order), -1) + 1 FROM paper_groups "
    "                     WHERE user_id = ?1 AND parent_id IS ?2 AND is_system = 0), 0, ?4)";
constexpr std::string_view kRenameGroup = "UPDATE paper_groups SET name = ?3 WHERE user_id = ?1 AND id = ?2";
// The group ?3 is left out, so that place_group can insert it at its new position without meeting
// it twice. The system group is left out too and so keeps its own number.
constexpr std::string_view kSiblings =
    "SELECT id FROM paper_groups WHERE user_id = ?1 AND parent_id IS ?2 AND is_system = 0 AND id <> ?3 "
    "ORDER BY sort_order, id";
constexpr std::string_view kSetPlace =
    "UPDATE paper_groups SET parent_id = ?3, sort_order = ?4 WHERE user_id = ?1 AND id = ?2";
constexpr std::string_view kSetOrder =
    "UPDATE paper_groups SET sort_order = ?3 WHERE user_id = ?1 AND id = ?2";
constexpr std::string_view kDeleteGroup = "DELETE FROM paper_groups WHERE user_id = ?1 AND id = ?2";

std::optional<std::int64_t> optional_integer(const db::Statement& row, int column) {
  if (row.is_null(column)) return std::nullopt;
  return row.integer(column);
}

// Group declares paper_count before is_system while the SELECTs give them the other way round,
// hence column 5 before column 4.
Group read_group(const db::Statement& row) {
  return Group{row.integer(0), row.text(1),    optional_integer(row, 2),
               row.integer(3), row.integer(5), row.integer(4) != 0};
}

vmr::Result<std::vector<std::int64_t>> sibling_ids(db::Connection& connection, std::int64_t user_id,
                                                   std::optional<std::int64_t> parent_id,
                                                   std::int64_t except) {
  // A NULL parent is the top level.
  return db::read_rows(db::prepare_bound(connection, kSiblings, user_id, parent_id, except),
                       [](const db::Statement& row) { return row.integer(0); });
}

// Gives each group its index in `ids` as sort order, which closes gaps and removes ties. Parents
// are not touched, so the caller passes the siblings of one parent.
vmr::Status number_siblings(db::Connection& connection, std::int64_t user_id,
                            const std::vector<std::int64_t>& ids) {
  vmr::Result<db::Statement> statement = connection.prepare(kSetOrder);
  if (!statement) return statement.error();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // One prepared statement serves the whole loop; SQLite refuses new bindings on a statement
    // that has been stepped until it is reset.
    statement.value().reset();
    statement.value().bind(1, user_id).bind(2, ids[i]).bind(3, static_cast<std::int64_t>(i));
    if (vmr::Status done = statement.value().run(); !done) return done;
  }
  return vmr::Ok{};
}

}  // namespace

vmr::Result<std::vector<Group>> list_groups(db::Connection& connection, std::int64_t user_id) {
  vmr::Result<std::vector<Group>> rows =
      db::read_rows(db::prepare_bound(connection, kListGroups, user_id), read_group);
  if (!rows) return rows.error();
  const std::vector<Group>& sorted = rows.value();

  // Children lists keep the sort order of `sorted`; then a depth-first walk from the top level.
  std::map<std::optional<std::int64_t>, std::vector<const Group*>> children;
  // The lists point into `sorted`, which must not change until the walk is over.
  for (const Group& group : sorted) children[group.parent_id].push_back(&group);
  std::vector<Group> ordered;
  ordered.reserve(sorted.size());
  std::unordered_set<std::int64_t> seen;
  std::vector<const Group*> pending;
  // Pushes the children in reverse, so that the first sibling is popped first. For children A and
  // B the stack gets B, then A; A's own children then land above B and come out before it.
  auto push_children = [&](std::optional<std::int64_t> parent) {
    auto it = children.find(parent);
    if (it == children.end()) return;
    for (auto child = it->second.rbegin(); child != it->second.rend(); ++child) pending.push_back(*child);
  };
  push_children(std::nullopt);
  while (!pending.empty()) {
    const Group* group = pending.back();
    pending.pop_back();
    if (!seen.insert(group->id).second) continue;
    ordered.push_back(*group);
    push_children(group->id);
  }
  // Groups under a missing parent or in a parent cycle are not reached from the top; they are
  // appended here so that they still show up in the list.
  for (const Group& group : sorted) {
    if (!seen.contains(group.id)) ordered.push_back(group);
  }
  return ordered;
}

vmr::Result<std::optional<Group>> find_group(db::Connection& connection, std::int64_t user_id,
                                             std::int64_t id) {
  vmr::Result<db::Statement> statement = db::prepare_bound(connection, kFindGroup, user_id, id);
  if (!statement) return statement.error();
  // Three outcomes are kept apart: a failed step is an error, no row means there is no such group,
  // and a row is read.
  vmr::Result<bool> row = statement.value().step();
  if (!row) return row.error();
  if (!row.value()) return std::optional<Group>();
  return std::optional<Group>(read_group(statement.value()));
}

// The look-up and the insert are separate statements, so they belong in one write transaction;
// otherwise two callers could both find nothing and both insert.
vmr::Result<std::int64_t> ensure_system_group(db::Connection& connection, std::int64_t user_id,
                                              std::int64_t now) {
  vmr::Result<db::Statement> found = db::prepare_bound(connection, kFindSystemGroup, user_id);
  if (!found) return found.error();
  vmr::Result<bool> row = found.value().step();
  if (!row) return row.error();
  if (row.value()) return found.value().integer(0);
  if (vmr::Status inserted = db::run_sql(connection, kInsertSystemGroup, user_id, kSystemGroupName, now);
      !inserted) {
    return inserted.error();
  }
  // SQLite keeps this id per connection, so it must be read before anything else is inserted on
  // the same connection.
  return static_cast<std::int64_t>(sqlite3_last_insert_rowid(connection.handle()));
}

vmr::Result<std::int64_t> insert_group(db::Connection& connection, std::int64_t user_id,
                                       const NewGroup& group) {
  vmr::Result<db::Statement> statement = connection.prepare(kInsertGroup);
  if (!statement) return statement.error();
  statement.value().bind(1, user_id).bind(3, group.name).bind(4, group.created_at);
  statement.value().bind(2, group.parent_id);
  if (vmr::Status done = statement.value().run(); !done) return done.error();
  return static_cast<std::int64_t>(sqlite3_last_insert_rowid(connection.handle()));
}

vmr::Status rename_group(db::Connection& connection, std::int64_t user_id, std::int64_t id,
                         std::string_view name) {
  return db::run_sql(connection, kRenameGroup, user_id, id, name);
}

// Builds the new sibling order in memory, then writes it. Moving group 3 to position 0 beside
// siblings 1 and 2 gives the list 3, 1, 2, stored as 0, 1, 2.
vmr::Status place_group(db::Connection& connection, std::int64_t user_id, std::int64_t id,
                        std::optional<std::int64_t> parent_id, std::int64_t position) {
  vmr::Result<std::optional<Group>> group = find_group(connection, user_id, id);
  if (!group) return group.error();
  if (!group.value()) return vmr::Error{"placing a group that does not exist"};
  std::optional<std::int64_t> old_parent = group.value()->parent_id;

  vmr::Result<std::vector<std::int64_t>> siblings = sibling_ids(connection, user_id, parent_id, id);
  if (!siblings) return siblings.error();
  std::vector<std::int64_t>& list = siblings.value();
  // A position past the end is cut to the list size, so with two siblings any larger number means
  // index 2, the last place.
  auto at = static_cast<std::ptrdiff_t>(
      std::clamp<std::int64_t>(position, 0, static_cast<std::int64_t>(list.size())));
  list.insert(list.begin() + at, id);

  vmr::Result<db::Statement> moved = connection.prepare(kSetPlace);
  if (!moved) return moved.error();
  moved.value().bind(1, user_id).bind(2, id).bind(4, static_cast<std::int64_t>(at));
  moved.value().bind(3, parent_id);
  // This update changes the parent; the numbering that follows writes the same order for this
  // group again and shifts its siblings.
  if (vmr::Status done = moved.value().run(); !done) return done;
  if (vmr::Status numbered = number_siblings(connection, user_id, list); !numbered) return numbered;
  // Within one parent the list above already covers all the siblings numbered here. After a change
  // of parent the old list has a gap: 0, 1, 2 without its middle group is 0, 2 and becomes 0, 1.
  if (old_parent == parent_id) return vmr::Ok{};
  vmr::Result<std::vector<std::int64_t>> old_siblings = sibling_ids(connection, user_id, old_parent, id);
  if (!old_siblings) return old_siblings.error();
  return number_siblings(connection, user_id, old_siblings.value());
}

// Works breadth-first from `id`, which is always the first entry, even if the user has no such
// group; callers check that beforehand.
vmr::Result<std::vector<std::int64_t>> subtree_ids(db::Connection& connection, std::int64_t user_id,
                                                   std::int64_t id) {
  vmr::Result<std::vector<Group>> groups = list_groups(connection, user_id);
  if (!groups) return groups.error();
  std::multimap<std::int64_t, std::int64_t> children;
  for (const Group& group : groups.value()) {
    if (group.parent_id) children.emplace(*group.parent_id, group.id);
  }
  std::vector<std::int64_t> ids{id};
  std::unordered_set<std::int64_t> seen{id};
  // `ids` is both the result and the queue. It grows during the loop, so it is walked by index:
  // push_back may reallocate and would invalidate iterators.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto [begin, end] = children.equal_range(ids[i]);
    for (auto it = begin; it != end; ++it) {
      if (seen.insert(it->second).second) ids.push_back(it->second);
    }
  }
  return ids;
}

vmr::Status delete_groups(db::Connection& connection, std::int64_t user_id,
                          const std::vector<std::int64_t>& ids) {
  vmr::Result<db::Statement> statement = connection.prepare(kDeleteGroup);
  if (!statement) return statement.error();
  // `ids` has parents before children, so going backwards removes the deepest groups first and no
  // remaining row refers to a deleted parent.
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    statement.value().reset();
    statement.value().bind(1, user_id).bind(2, *it);
    if (vmr::Status done = statement.value().run(); !done) return done;
  }
  return vmr::Ok{};
}

}  // namespace vmr::service::library
