// The papers table and the users' storage figures: named statements, run on a connection the
// caller holds (inside its transaction where it needs one). Every statement is limited to one
// user's papers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/result.h"
#include "db/connection.h"
#include "library/paper.h"

namespace vmr::service::library {

// A paper with the key of its stored file, which the API never shows.
struct StoredPaper {
  Paper paper;
  std::string file_key;
};

// The user's papers directly in the group, newest first.
vmr::Result<std::vector<Paper>> list_group_papers(db::Connection& connection, std::int64_t user_id,
                                                  std::int64_t group_id);
// The user's favourite papers, newest first.
vmr::Result<std::vector<Paper>> list_favorite_papers(db::Connection& connection, std::int64_t user_id);

// As the two lists above, but handing each paper to `each` as it is read, so that a large list is
// never held whole. The paper is the visitor's to keep (move from) or drop.
using PaperVisitor = std::function<void(Paper& paper)>;
vmr::Status visit_group_papers(db::Connection& connection, std::int64_t user_id, std::int64_t group_id,
                               const PaperVisitor& each);
vmr::Status visit_favorite_papers(db::Connection& connection, std::int64_t user_id, const PaperVisitor& each);
// How many papers those lists hold (the favourites when `group_id` is nullopt).
vmr::Result<std::int64_t> count_papers(db::Connection& connection, std::int64_t user_id,
                                       std::optional<std::int64_t> group_id);

// nullopt when the user has no paper with that id.
vmr::Result<std::optional<StoredPaper>> find_paper(db::Connection& connection, std::int64_t user_id,
                                                   std::int64_t id);

// Adds the paper (its id is ignored) and gives its id.
vmr::Result<std::int64_t> insert_paper(db::Connection& connection, std::int64_t user_id,
                                       const StoredPaper& paper);

// Writes the changeable fields of `paper` (group, file name, Chinese title, title, favourite).
vmr::Status update_paper(db::Connection& connection, std::int64_t user_id, const Paper& paper);

vmr::Status delete_paper(db::Connection& connection, std::int64_t user_id, std::int64_t id);

// The ids of the papers directly in the groups.
vmr::Result<std::vector<std::int64_t>> group_paper_ids(db::Connection& connection, std::int64_t user_id,
                                                       const std::vector<std::int64_t>& group_ids);

// Deletes every paper in the groups and gives the keys of their files and their total size.
struct RemovedFiles {
  std::vector<std::string> file_keys;
  std::int64_t bytes = 0;
};
vmr::Result<RemovedFiles> delete_group_papers(db::Connection& connection, std::int64_t user_id,
                                              const std::vector<std::int64_t>& group_ids);

// Adds `delta` (negative for freed space) to the bytes the user's stored PDFs take; never below 0.
vmr::Status add_storage_used(db::Connection& connection, std::int64_t user_id, std::int64_t delta);
// Every stored file a record names, as (user id, file key), over all users.
vmr::Result<std::set<std::pair<std::int64_t, std::string>>> recorded_files(db::Connection& connection);

// The bytes the user's stored PDFs take.
vmr::Result<std::int64_t> storage_used(db::Connection& connection, std::int64_t user_id);

}  // namespace vmr::service::library
