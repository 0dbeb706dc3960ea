// The figures of the administration console's overview page.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

#include "core/result.h"
#include "db/connection.h"
#include "shell/announcement.h"
#include "shell/page_views.h"

namespace vmr::service::shell {

struct UserCounts {
  std::int64_t total = 0;
  std::int64_t last_7_days = 0;  // accounts created in the last 7 × 24 hours
};

struct Overview {
  UserCounts users;
  PageViewSummary page_views;  // "today" is the current UTC day
  Announcement announcement;   // the general one
};

// Read in one transaction, so the figures agree with each other.
vmr::Result<Overview> read_overview(db::Connection& connection, std::int64_t now);

// {"users": {"total", "last_7_days"}, "page_views": {"today", "last_7_days", "top_paths": [{"path",
// "views"}]}, "announcement": {...}}.
nlohmann::json to_json(const Overview& overview);

}  // namespace vmr::service::shell
