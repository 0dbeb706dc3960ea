// Stored summaries: the Summary record of the summary stream's `complete` event.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.h"
#include "db/database.h"

namespace vmr::service::ai {

struct NewSummary {
  std::int64_t user_id = 0;
  std::int64_t paper_id = 0;
  std::string summary_type;
  std::string summary_title;
  std::string content;
  std::string model;
};

// Stores the summary and gives its Summary record (with the paper's file name and title).
vmr::Result<nlohmann::json> save_summary(db::Database& database, const NewSummary& summary, std::int64_t now);

}  // namespace vmr::service::ai
