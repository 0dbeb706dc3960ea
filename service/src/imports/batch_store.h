// The rename_batches and rename_batch_items tables: named statements on a connection the caller
// holds (inside its transaction where it needs one).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "db/connection.h"
#include "library/paper.h"

namespace vmr::service::imports {

struct BatchRecord {
  std::int64_t id = 0;
  std::int64_t user_id = 0;
  std::int64_t group_id = 0;
  std::string pattern;
  std::string lang;
  bool use_crossref = false;
  std::string status;
  std::optional<std::string> error;
  std::int64_t file_count = 0;
  std::int64_t processed = 0;
};

struct BatchOwner {
  std::int64_t id = 0;
  std::int64_t user_id = 0;
};

struct BatchItem {
  std::int64_t position = 0;
  std::int64_t paper_id = 0;
  bool done = false;
  std::string original_name;
  std::string new_name;
  std::string year;
  std::string source;
};

vmr::Result<std::int64_t> insert_batch(db::Connection& connection, const BatchRecord& batch,
                                       const std::vector<std::int64_t>& paper_ids, std::int64_t now);
// nullopt when there is no such batch; with `user_id`, also when it is another user's.
vmr::Result<std::optional<BatchRecord>> find_batch(db::Connection& connection, std::int64_t id,
                                                   std::optional<std::int64_t> user_id);
// Every item, in position order.
vmr::Result<std::vector<BatchItem>> batch_items(db::Connection& connection, std::int64_t batch_id);
// The first item without an outcome.
vmr::Result<std::optional<BatchItem>> next_item(db::Connection& connection, std::int64_t batch_id);
vmr::Status record_item(db::Connection& connection, std::int64_t batch_id, const BatchItem& item);
vmr::Status set_batch_status(db::Connection& connection, std::int64_t id, std::string_view status,
                             std::optional<std::string> error = std::nullopt);
// Batches a stopped service left pending or running, oldest first.
vmr::Result<std::vector<BatchOwner>> unfinished_batches(db::Connection& connection);

// The file names of the user's papers in the group, except the paper `except`.
vmr::Result<std::vector<std::string>> group_file_names(db::Connection& connection, std::int64_t user_id,
                                                       std::int64_t group_id, std::int64_t except);
// Writes the file name and the metadata fields (title, authors, year, journal, doi, source).
vmr::Status write_renamed_paper(db::Connection& connection, std::int64_t user_id,
                                const library::Paper& paper);

}  // namespace vmr::service::imports
