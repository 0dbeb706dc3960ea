// Reading a user's stored summaries and recording reports of them. Every call is scoped to the user:
// another user's summary is not found (nullopt), never shown.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/result.h"
#include "db/database.h"

namespace vmr::service::ai {

// The user's summaries, newest first, as Summary list items (no body), at most `limit`.
vmr::Result<nlohmann::json> list_summaries(db::Database& database, std::int64_t user_id, int limit);

// One Summary record with its body, or nullopt when the user has no such summary.
vmr::Result<std::optional<nlohmann::json>> find_summary(db::Database& database, std::int64_t user_id,
                                                        std::int64_t summary_id);

// Whether the user reported the summary; nullopt when the user has no such summary.
vmr::Result<std::optional<bool>> summary_reported(db::Database& database, std::int64_t user_id,
                                                  std::int64_t summary_id);

enum class ReportOutcome { recorded, already_reported, not_found };

// Records the user's report of their summary; a second report of the same summary is refused.
// `reason` must be one of the known reasons (see is_report_reason).
vmr::Result<ReportOutcome> report_summary(db::Database& database, std::int64_t user_id,
                                          std::int64_t summary_id, const std::string& reason,
                                          const std::string& details, std::int64_t now);

bool is_report_reason(const std::string& reason);

}  // namespace vmr::service::ai
