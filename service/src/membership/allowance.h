// The metered AI allowance: every AI task holds units when it starts, is charged what it used when it
// ends, and gets the hold back when it fails, is stopped or its client goes away.
//
// Each operation is one SQLite write transaction, so a crash leaves either the state before it or
// after it; holds that a previous process left open are refunded at start-up (refund_abandoned), so no
// crash can lose or double-charge units. A cycle never pays out more than it granted: holds are
// capped at what is available, and a charge at the hold plus what is still available. Administrators
// are unlimited: their holds and charges are recorded but never refused. Thread-safe.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "accounts/user.h"
#include "common/clock.h"
#include "db/database.h"
#include "http/problem.h"
#include "membership/ledger.h"

namespace vmr::service::membership {

inline constexpr const char* kAllowanceUsedUp = "本周 AI 额度已用完，请等待下次刷新或升级方案";
inline constexpr const char* kAllowanceUsedUpMonthly = "本周期 AI 额度已用完，请等待下次刷新或升级方案";
inline constexpr const char* kAllowanceNotConfigured = "当前方案暂未开通 AI 额度";

struct Hold {
  std::int64_t id = 0;
  std::int64_t units = 0;
};

// The figures of a user's current cycle.
struct AllowanceFigures {
  bool unlimited = false;
  bool quota_enabled = false;  // false when the plan has no allowance configured
  std::string period = "week";
  std::int64_t granted = 0, used = 0, frozen = 0;
  std::int64_t resets_at = 0;  // end of the current cycle
  std::int64_t available() const { return granted - used - frozen; }
  double remaining_percent() const;
};

class Allowance {
 public:
  // Both must outlive this object.
  Allowance(db::Database& database, const common::Clock& clock) : database_(database), clock_(clock) {}

  // Holds up to `estimate` units (at least one) for the task `task_id`, capped at what is available.
  // 402 when nothing is available or the plan has no allowance.
  http::Outcome<Hold> reserve(const accounts::User& user, const std::string& task_id, std::int64_t estimate);
  // Ends a hold with the units the task used; a hold that already ended is left as it is.
  vmr::Status settle(std::int64_t hold_id, std::int64_t used_units);
  // Ends a hold without charge; a hold that already ended is left as it is.
  vmr::Status refund(std::int64_t hold_id, const std::string& reason);
  // Refunds every hold still open: at start-up these are tasks a previous process never finished.
  vmr::Result<int> refund_abandoned(const std::string& reason);

  http::Outcome<AllowanceFigures> figures(const accounts::User& user);
  http::Outcome<LedgerPage> ledger(std::int64_t user_id, int limit, std::optional<std::int64_t> before_id);

 private:
  db::Database& database_;
  const common::Clock& clock_;
};

// The UsageSummary record of GET /api/me/usage.
nlohmann::json usage_summary_json(const AllowanceFigures& figures);

}  // namespace vmr::service::membership
