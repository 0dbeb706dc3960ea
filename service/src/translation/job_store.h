// The translation jobs' rows and the verified block translations, in SQLite.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "db/connection.h"
#include "db/database.h"

namespace vmr::service::translation {

struct JobRecord {
  std::int64_t id = 0;
  std::int64_t user_id = 0;
  std::int64_t paper_id = 0;
  std::string mode;
  std::string target_language;
  std::string status;
  std::string stage;
  std::int64_t current = 0;
  std::int64_t total = 0;
  std::int64_t reused_blocks = 0;
  std::string error;
  std::optional<std::string> manifest;  // JSON text of a ready job
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  std::optional<std::int64_t> finished_at;

  bool active() const { return status == "queued" || status == "processing" || status == "cancelling"; }
};

// A new queued job, or empty when the user has an active job for the paper already.
vmr::Result<std::optional<JobRecord>> create_job(db::Connection& connection, std::int64_t user_id,
                                                 std::int64_t paper_id, const std::string& mode,
                                                 std::int64_t now);
vmr::Result<std::optional<JobRecord>> find_job(db::Connection& connection, std::int64_t user_id,
                                               std::int64_t paper_id, std::int64_t job_id);

struct DocumentJobs {
  std::optional<JobRecord> active, last_ready, latest;
};
vmr::Result<DocumentJobs> document_jobs(db::Connection& connection, std::int64_t user_id,
                                        std::int64_t paper_id, const std::string& mode);

// Progress of an active job; a job that ended meanwhile is left as it is. A 'queued' job becomes
// 'processing'.
vmr::Status set_progress(db::Database& database, std::int64_t job_id, const std::string& stage,
                         std::int64_t current, std::int64_t total, std::int64_t now);
vmr::Status set_job_details(db::Database& database, std::int64_t job_id, const std::string& target_language,
                            std::int64_t reused_blocks, std::int64_t now);
// A stop request: an active job becomes 'cancelling'. False when the job was not active.
vmr::Result<bool> mark_cancelling(db::Database& database, std::int64_t job_id, std::int64_t now);
// Ends an active job as 'ready' with its manifest, or as 'failed' / 'cancelled' with its error.
vmr::Status finish_job(db::Database& database, std::int64_t job_id, const std::string& status,
                       const std::string& error, const std::optional<std::string>& manifest,
                       std::int64_t now);
// The ids of the user's earlier jobs of the paper (before `job_id`), whatever their status.
vmr::Result<std::vector<std::int64_t>> earlier_jobs(db::Database& database, std::int64_t user_id,
                                                    std::int64_t paper_id, std::int64_t job_id);
// At start-up: jobs a previous process left active become 'interrupted'.
vmr::Result<int> interrupt_active_jobs(db::Database& database, std::int64_t now);

// The verified translation of a block with `source_hash`, if a job stored one.
vmr::Result<std::optional<std::string>> find_verified(db::Database& database, std::int64_t user_id,
                                                      std::int64_t paper_id, const std::string& target,
                                                      const std::string& source_hash);
vmr::Status save_verified(db::Database& database, std::int64_t user_id, std::int64_t paper_id,
                          const std::string& target, const std::string& source_hash,
                          const std::string& translated, std::int64_t now);
vmr::Result<bool> has_verified(db::Connection& connection, std::int64_t user_id, std::int64_t paper_id);
// Verified blocks carry an unfinished job's work over to the next one; once a job is ready they are
// spent, and a new translation starts afresh.
vmr::Status forget_verified(db::Database& database, std::int64_t user_id, std::int64_t paper_id);

// A stable hash of a block's source text (FNV-1a, 64 bits, as hex).
std::string source_hash(std::string_view text);

// The TranslationJob record; the manifest only when `with_manifest` and the job has one.
nlohmann::json job_json(const JobRecord& job, bool resume_available, bool with_manifest);

}  // namespace vmr::service::translation
