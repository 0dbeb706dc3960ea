// One full-text translation job, as task-runner work: the layout analysis in the PDF probe, the
// translation of each block through the configured model (reusing blocks verified by earlier jobs),
// the coverage check, the rendered images, the manifest; then the allowance is settled with what was
// used, whether the job finished, failed or was stopped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "ai/chat_completions.h"
#include "common/clock.h"
#include "db/database.h"
#include "library/pdf_probe.h"
#include "membership/allowance.h"
#include "tasks/cancel_token.h"
#include "tasks/task_runner.h"
#include "translation/layout.h"

namespace vmr::service::translation {

inline constexpr const char* kTranslationFailed = "全文翻译失败，请重试";
inline constexpr const char* kCorruptPdf = "PDF 文件已损坏，无法翻译";
inline constexpr const char* kLockedPdf = "PDF 文件已加密，无法翻译";
inline constexpr const char* kNoTextPdf = "PDF 中没有可提取的文字，请先完成 OCR 后再翻译";
inline constexpr const char* kLayoutTooLarge = "论文排版分析超出时间或内存上限，无法翻译";

struct TranslationRun {
  db::Database& database;
  const common::Clock& clock;
  membership::Allowance& allowance;
  const ai::ChatCompletions& chat;
  library::PdfBudget budget;
  std::string model;
  std::filesystem::path pdf;
  std::filesystem::path image_dir;  // the job's own directory, created before the run
  std::int64_t user_id = 0;
  std::int64_t paper_id = 0;
  std::int64_t job_id = 0;
  std::int64_t hold_id = 0;

  // Written by work() and read by ended() on the same thread, after it.
  bool finished = false;
  std::int64_t tokens_used = 0;
  std::string failure;

  void work(const tasks::CancelToken& cancel);
  void ended(const tasks::TaskEnd& end);

 private:
  std::optional<Layout> analyze();
  bool translate(Layout& layout, const tasks::CancelToken& cancel);
  void progress(const char* stage, std::int64_t current, std::int64_t total) const;
};

// The manifest of a finished document: the blocks with their translations, the notes and figures.
nlohmann::json manifest_json(const Layout& layout, const std::vector<std::string>& translations);

}  // namespace vmr::service::translation
