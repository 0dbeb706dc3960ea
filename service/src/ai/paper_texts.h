// Each paper's text in the full-text index, read on first use: the stored PDF is read by the PDF
// probe in its page-text mode (never by the service itself) and its passages are indexed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "ai/text_index.h"
#include "common/clock.h"
#include "db/database.h"
#include "http/problem.h"
#include "library/paper_files.h"
#include "library/pdf_probe.h"

namespace vmr::service::ai {

inline constexpr const char* kNoExtractableText =
    "这篇文献没有可提取的文字（可能是扫描件、已加密或文件已损坏）";

class PaperTexts {
 public:
  // `budget.time` and `budget.memory_bytes` bound the reading of one paper. References must outlive
  // this object. Thread-safe.
  PaperTexts(db::Database& database, const common::Clock& clock, const library::PaperFiles& files,
             library::PdfBudget budget)
      : database_(database), clock_(clock), files_(files), budget_(std::move(budget)) {}

  // Reads and indexes the paper's text unless that was done; a caller that finds the paper being read
  // by another waits for that reading instead of repeating it. 404 when the paper is not the user's;
  // a paper whose text cannot be read is recorded as having none (TextState::no_text), not an error.
  http::Outcome<TextStatus> ensure(std::int64_t user_id, std::int64_t paper_id);
  // The passages in reading order, after ensure().
  http::Outcome<std::vector<Passage>> passages(std::int64_t paper_id);
  http::Outcome<std::vector<Found>> search(std::int64_t paper_id, std::string_view query, int limit);

 private:
  db::Database& database_;
  const common::Clock& clock_;
  const library::PaperFiles& files_;
  library::PdfBudget budget_;
  std::mutex reading_mutex_;
  std::condition_variable reading_done_;
  std::set<std::int64_t> reading_;  // papers being read now
};

// The probe's page-text answer as page texts; an unreadable answer counts as an unreadable file.
PageTexts page_texts_from_json(const std::string& answer);

}  // namespace vmr::service::ai
