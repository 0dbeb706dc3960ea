/*
 * Builds the JSON records for a user's plan state and storage use from values the callers already
 * hold; nothing here reads the database or the clock. Missing times and limits come out as JSON
 * null, so every key is present in each record.
 */
#include "membership/membership_state.h"

#include <algorithm>
#include <cmath>

#include "common/clock.h"

namespace vmr::service::membership {
namespace {

nlohmann::json optional_time(const std::optional<std::int64_t>& at) {
  return at ? nlohmann::json(common::iso_utc(*at)) : nlohmann::json();
}

}  // namespace

nlohmann::json membership_state_json(const UserPlan& user_plan, const AllowanceFigures& figures) {
  // A null paper_chat_limit means unlimited, so the key starts as null and is filled in only when
  // the plan sets a number.
  const Plan& plan = user_plan.plan;
  double remaining = figures.remaining_percent();
  nlohmann::json entitlements = {{"review_word_limit", plan.review_word_limit},
                                 {"paper_chat_limit", nullptr},
                                 {"word_ai_enabled", plan.word_ai_enabled}};
  if (plan.paper_chat_limit) entitlements["paper_chat_limit"] = *plan.paper_chat_limit;
  // An unlimited allowance also reports quota_enabled. used_percent keeps one decimal: 33.33
  // remaining gives 66.67, written as 66.7. balance_units may go below zero, while available_units
  // stops at 0.
  return {{"plan_code", plan.code},
          {"plan_name", plan.name},
          {"billing_interval", user_plan.billing_interval},
          {"subscription_starts_at", optional_time(user_plan.starts_at)},
          {"subscription_ends_at", optional_time(user_plan.ends_at)},
          {"quota_period", figures.period == "month" ? "month" : "week"},
          {"quota_enabled", figures.quota_enabled || figures.unlimited},
          {"unlimited", figures.unlimited},
          {"remaining_percent", remaining},
          {"used_percent", std::round((100.0 - remaining) * 10.0) / 10.0},
          {"granted_units", figures.granted},
          {"frozen_units", figures.frozen},
          {"balance_units", figures.granted - figures.used},
          {"available_units", std::max<std::int64_t>(figures.available(), 0)},
          {"granted_tokens", figures.granted},
          {"quota_unit", "token"},
          {"next_refresh_at",
           figures.resets_at > 0 ? nlohmann::json(common::iso_utc(figures.resets_at)) : nullptr},
          {"scheduled_subscriptions", nlohmann::json::array()},
          {"entitlements", entitlements}};
}

nlohmann::json storage_usage_json(std::int64_t used_bytes, std::int64_t limit_bytes) {
  // With 120 bytes used of 100 the overage is 20; at exactly the limit it is 0 and over_limit is
  // false.
  std::int64_t overage = std::max<std::int64_t>(used_bytes - limit_bytes, 0);
  return {{"used_bytes", used_bytes},
          {"limit_bytes", limit_bytes},
          {"reserved_bytes", 0},
          {"over_limit", used_bytes > limit_bytes},
          {"overage_bytes", overage}};
}

}  // namespace vmr::service::membership
