// Membership plans and which one a user is on. A plan's rights are rows of membership_plans, so
// operators change them without a new build.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "db/connection.h"

namespace vmr::service::membership {

struct Plan {
  std::string code;
  std::string name;
  std::int64_t month_price_fen = 0;
  std::int64_t year_price_fen = 0;
  bool purchasable = false;
  std::optional<std::int64_t> weekly_token_quota;  // none: the allowance is not configured
  std::string quota_period = "week";               // "week" or "month"
  std::int64_t storage_limit_bytes = 0;
  std::int64_t review_word_limit = 0;
  std::optional<std::int64_t> paper_chat_limit;  // none: unlimited
  bool word_ai_enabled = false;
  std::string queue_priority = "standard";  // or "priority"
};

struct UserPlan {
  Plan plan;
  std::string billing_interval = "month";
  std::optional<std::int64_t> starts_at, ends_at;
};

vmr::Result<std::vector<Plan>> load_plans(db::Connection& connection);
// The user's plan; the free plan when the user has no membership or it has ended by `now`.
vmr::Result<UserPlan> plan_of_user(db::Connection& connection, std::int64_t user_id, std::int64_t now);
// Replaces the rights of the plan with `plan.code`; an error when there is no such plan.
vmr::Status save_plan(db::Connection& connection, const Plan& plan);

// The MembershipPlan record, with weekly_token_multiplier relative to `free_quota`.
nlohmann::json to_json(const Plan& plan, std::optional<std::int64_t> free_quota);
// Reads every member that to_json writes (the multiplier aside); an error names the bad member.
vmr::Result<Plan> plan_from_json(const std::string& code, const nlohmann::json& value);
// The planned queue priority as a task runner priority (higher runs first).
int runner_priority(const Plan& plan);

}  // namespace vmr::service::membership
