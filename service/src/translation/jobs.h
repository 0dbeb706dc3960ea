// Full-text translation jobs of a user's papers: started on the AI engine's task runner (one active
// job per paper and user), stopped on request, read with their progress and finished manifest, and
// their rendered images served from the job's own directory. A job cut off by a restart is
// 'interrupted'; the blocks it verified are reused by the next job. Thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "accounts/user.h"
#include "ai/engine.h"
#include "common/clock.h"
#include "db/database.h"
#include "http/problem.h"
#include "library/paper_files.h"
#include "library/pdf_probe.h"
#include "tasks/task_runner.h"

namespace vmr::service::translation {

inline constexpr const char* kJobNotFound = "翻译任务不存在";
inline constexpr const char* kAssetNotFound = "图片不存在";
inline constexpr const char* kJobActive = "这篇论文已有进行中的翻译任务";
inline constexpr const char* kNeedsModel = "全文翻译需要先配置翻译模型";
inline constexpr const char* kBadMode = "不支持的翻译模式";

class TranslationJobs {
 public:
  // References must outlive this object. `root` holds one directory of images per job.
  TranslationJobs(db::Database& database, const common::Clock& clock, ai::AiEngine& engine,
                  const library::PaperFiles& files, library::PdfBudget budget, std::filesystem::path root);

  // The TranslationDocumentState of the paper; 404 when it is not the user's.
  http::Outcome<nlohmann::json> state(const accounts::User& user, std::int64_t paper_id,
                                      const std::string& mode);
  // A new job; 409 while one is active or without a translation model, 402 without allowance.
  http::Outcome<nlohmann::json> start(const accounts::User& user, std::int64_t paper_id,
                                      const std::string& mode);
  http::Outcome<nlohmann::json> job(const accounts::User& user, std::int64_t paper_id, std::int64_t job_id);
  // Stops an active job; a job that ended already is answered as it is.
  http::Outcome<nlohmann::json> cancel(const accounts::User& user, std::int64_t paper_id,
                                       std::int64_t job_id);
  // The file of one of the job's images; 404 for any name that is not one of its own files.
  http::Outcome<std::filesystem::path> asset(const accounts::User& user, std::int64_t paper_id,
                                             std::int64_t job_id, const std::string& name);
  // At start-up: jobs a previous process left active become interrupted.
  vmr::Result<int> interrupt_abandoned();

 private:
  http::Outcome<std::string> paper_file_key(std::int64_t user_id, std::int64_t paper_id);
  void forget(std::int64_t job_id);

  db::Database& database_;
  const common::Clock& clock_;
  ai::AiEngine& engine_;
  const library::PaperFiles& files_;
  library::PdfBudget budget_;
  std::filesystem::path root_;
  std::mutex mutex_;
  std::map<std::int64_t, tasks::TaskId> running_;  // job id -> runner task
};

// True for the names the layout analysis gives images ("p3-fig1.png"): nothing that could leave the
// job's directory.
bool is_asset_name(std::string_view name);

}  // namespace vmr::service::translation
