// Rename batches: a job that gives each paper of an upload a new file name composed from its
// metadata by the user's pattern (file_naming.h), the metadata checked against Crossref when asked
// (metadata_check.h). Jobs run one at a time, in the order they were started, as tasks of a runner
// of their own, one paper per transaction, so that `processed` is what has really been recorded, and
// a stopped service resumes a pending or running job at start-up from the first paper without an
// outcome.
//
// A paper whose name cannot be made keeps its old name; its outcome's `source` starts with "失败：".
// A name that another paper of the group already has (letter case aside) gets " (2)", " (3)", …
// Every operation acts on the caller's own batches: another user's is answered like a missing one
// (404). Thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "db/database.h"
#include "http/problem.h"
#include "imports/batch_store.h"
#include "imports/crossref.h"
#include "imports/file_naming.h"
#include "library/library.h"
#include "tasks/task_runner.h"

namespace vmr::service::imports {

inline constexpr const char* kBatchNotFound = "改名任务不存在";
inline constexpr const char* kFailedPrefix = "失败：";
inline constexpr std::size_t kMaxBatchPapers = 1000;

struct RenameSettings {
  // A Crossref-compatible REST API ("https://api.crossref.org"); none when unset.
  std::optional<std::string> crossref_url;
  std::chrono::milliseconds crossref_timeout{8000};
};

struct RenameRequest {
  bool use_crossref = false;
  std::string filename_pattern;
  std::string lang;  // "en" or "zh"
  std::vector<std::int64_t> paper_ids;
};

class RenameBatches {
 public:
  // Queues the jobs an earlier run left unfinished. The references must outlive this object.
  RenameBatches(db::Database& database, const common::Clock& clock, library::Library& library,
                RenameSettings settings);
  // Cancels the running job after the paper it is on; it stays running, and the queued ones pending,
  // to be resumed at the next start.
  ~RenameBatches() = default;
  RenameBatches(const RenameBatches&) = delete;
  RenameBatches& operator=(const RenameBatches&) = delete;

  // Records a pending job over the distinct papers in ascending id order and queues it. 404 when the group or
  // one of the papers is not the user's; 400 for a bad pattern, language or id list (empty, over
  // kMaxBatchPapers).
  http::Outcome<nlohmann::json> start(std::int64_t user_id, std::int64_t group_id,
                                      const RenameRequest& request);
  // {"id", "group_id", "status", "file_count", "processed", "items": [{"paper_id", "original_name",
  // "new_name", "year", "source"}] (the papers done so far, in order), "error"}.
  http::Outcome<nlohmann::json> get(std::int64_t user_id, std::int64_t id);
  // The ids of the job's papers, in order; 404 when it is not the user's.
  http::Outcome<std::vector<std::int64_t>> paper_ids(std::int64_t user_id, std::int64_t id);

 private:
  void queue(std::int64_t id, std::int64_t user_id);
  void run_batch(std::int64_t id, const tasks::CancelToken& cancel);
  // Renames one paper; false when every paper has an outcome.
  vmr::Result<bool> run_item(const BatchRecord& batch, const NamingPattern& pattern);
  // Ends the job as failed, telling the user to try again; `reason` goes to the log only.
  void fail(std::int64_t id, const std::string& reason);

  db::Database& database_;
  const common::Clock& clock_;
  library::Library& library_;
  std::unique_ptr<CrossrefClient> crossref_;
  // Last: stopped first, so that no job outlives what it uses.
  tasks::TaskRunner runner_;
};

}  // namespace vmr::service::imports
