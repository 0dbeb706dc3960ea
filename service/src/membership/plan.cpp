/*
 * Moves membership plans between the membership_plans table, the Plan struct and JSON, and finds
 * the plan that applies to a user at a given time. Both the list query and the lookup by code
 * select the same column list and decode rows through one reader. An edit arrives as JSON, is
 * checked in full by plan_from_json, and can then be handed to save_plan, which updates an
 * existing row but never inserts one. Database failures travel back as error results at each step.
 */
#include "membership/plan.h"

#include <type_traits>

#include "db/query.h"

namespace vmr::service::membership {
namespace {

// The order here is a contract with read_plan, which picks columns by position: code is 0 and
// queue_priority is 11. Adding or moving a column means changing both together.
constexpr const char* kPlanColumns =
    "code, name, month_price_fen, year_price_fen, purchasable, weekly_token_quota, quota_period, "
    "storage_limit_bytes, review_word_limit, paper_chat_limit, word_ai_enabled, queue_priority";

// Tests for NULL first, so that an unset limit stays distinct from a stored 0.
std::optional<std::int64_t> optional_integer(const db::Statement& row, int column) {
  if (row.is_null(column)) return std::nullopt;
  return row.integer(column);
}

Plan read_plan(const db::Statement& row) {
  Plan plan;
  plan.code = row.text(0);
  plan.name = row.text(1);
  plan.month_price_fen = row.integer(2);
  plan.year_price_fen = row.integer(3);
  plan.purchasable = row.integer(4) != 0;
  plan.weekly_token_quota = optional_integer(row, 5);
  plan.quota_period = row.text(6);
  plan.storage_limit_bytes = row.integer(7);
  plan.review_word_limit = row.integer(8);
  plan.paper_chat_limit = optional_integer(row, 9);
  plan.word_ai_enabled = row.integer(10) != 0;
  plan.queue_priority = row.text(11);
  return plan;
}

// Has three outcomes: an error when the query fails, an empty optional when no row has this code,
// and the plan otherwise. Callers must test both layers before using the plan.
vmr::Result<std::optional<Plan>> find_plan(db::Connection& connection, const std::string& code) {
  vmr::Result<db::Statement> query = db::prepare_bound(
      connection, std::string("SELECT ") + kPlanColumns + " FROM membership_plans WHERE code = ?", code);
  if (!query) return query.error();
  vmr::Result<bool> row = query.value().step();
  if (!row) return row.error();
  if (!row.value()) return std::optional<Plan>();
  return std::optional<Plan>(read_plan(query.value()));
}

// Fetches one required member and checks its JSON type before converting, so get<T>() isn't asked
// for a mismatched type. Types other than bool and string take the integer branch, which refuses
// negatives and also fractions such as 1.0, since JSON floats are not integers here. The error
// text names the field.
template <class T>
vmr::Result<T> member(const nlohmann::json& value, const char* name) {
  auto found = value.find(name);
  if (found == value.end()) return vmr::Error{std::string("缺少字段 ") + name};
  if constexpr (std::is_same_v<T, bool>) {
    if (!found->is_boolean()) return vmr::Error{std::string("字段 ") + name + " 必须是布尔值"};
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!found->is_string()) return vmr::Error{std::string("字段 ") + name + " 必须是文本"};
  } else {
    if (!found->is_number_integer() || found->get<std::int64_t>() < 0) {
      return vmr::Error{std::string("字段 ") + name + " 必须是非负整数"};
    }
  }
  return found->get<T>();
}

// Accepts an explicit null as "none", but a missing field still fails, because it falls through to
// member. A client therefore can't clear a limit by leaving it out.
vmr::Result<std::optional<std::int64_t>> nullable_count(const nlohmann::json& value, const char* name) {
  auto found = value.find(name);
  if (found != value.end() && found->is_null()) return std::optional<std::int64_t>();
  vmr::Result<std::int64_t> count = member<std::int64_t>(value, name);
  if (!count) return count.error();
  return std::optional<std::int64_t>(count.value());
}

}  // namespace

// Rows come back by sort_order, with code settling ties so the order is stable. A failure part way
// through discards the plans read so far and returns the error; an empty table gives an empty
// vector.
vmr::Result<std::vector<Plan>> load_plans(db::Connection& connection) {
  vmr::Result<db::Statement> query = connection.prepare(std::string("SELECT ") + kPlanColumns +
                                                        " FROM membership_plans ORDER BY sort_order, code");
  if (!query) return query.error();
  std::vector<Plan> plans;
  while (true) {
    vmr::Result<bool> row = query.value().step();
    if (!row) return row.error();
    if (!row.value()) return plans;
    plans.push_back(read_plan(query.value()));
  }
}

// Starts from "free" and lets a current membership row override it, then loads the rights for
// whichever code won. A lapsed membership leaves no trace in the result: billing_interval stays
// "month" and both dates stay empty.
vmr::Result<UserPlan> plan_of_user(db::Connection& connection, std::int64_t user_id, std::int64_t now) {
  vmr::Result<db::Statement> query = db::prepare_bound(
      connection, "SELECT plan_code, billing_interval, starts_at, ends_at FROM memberships WHERE user_id = ?",
      user_id);
  if (!query) return query.error();
  vmr::Result<bool> row = query.value().step();
  if (!row) return row.error();
  UserPlan result;
  std::string code = "free";
  if (row.value()) {
    std::optional<std::int64_t> ends_at = optional_integer(query.value(), 3);
    // No end date means the membership doesn't expire. The end is exclusive: with ends_at 1000 it
    // still counts at 999, and at 1000 the user is on the free plan.
    if (!ends_at || *ends_at > now) {
      code = query.value().text(0);
      result.billing_interval = query.value().text(1);
      result.starts_at = optional_integer(query.value(), 2);
      result.ends_at = ends_at;
    }
  }
  vmr::Result<std::optional<Plan>> plan = find_plan(connection, code);
  if (!plan) return plan.error();
  // The code must have a row in membership_plans. That includes "free", without which users
  // lacking a current membership get this error.
  if (!plan.value()) return vmr::Error{"membership plan missing: " + code};
  result.plan = std::move(*plan.value());
  return result;
}

vmr::Status save_plan(db::Connection& connection, const Plan& plan) {
  // An UPDATE that matches no row still succeeds in SQL, so the plan is looked up first to report
  // an unknown code.
  vmr::Result<std::optional<Plan>> existing = find_plan(connection, plan.code);
  if (!existing) return existing.error();
  if (!existing.value()) return vmr::Error{"没有这个会员方案"};
  vmr::Result<db::Statement> update = connection.prepare(
      "UPDATE membership_plans SET name = ?1, month_price_fen = ?2, year_price_fen = ?3, purchasable = ?4, "
      "weekly_token_quota = ?5, quota_period = ?6, storage_limit_bytes = ?7, review_word_limit = ?8, "
      "paper_chat_limit = ?9, word_ai_enabled = ?10, queue_priority = ?11 WHERE code = ?12");
  if (!update) return update.error();
  // The numbers passed to bind match ?1 to ?12 in the statement above. The two optional limits are
  // bound as NULL when unset, which optional_integer turns back into none on reading. sort_order
  // is not written, so an edit keeps the plan's place in the list.
  db::Statement& statement = update.value();
  statement.bind(1, plan.name).bind(2, plan.month_price_fen).bind(3, plan.year_price_fen);
  statement.bind(4, plan.purchasable ? 1 : 0);
  if (plan.weekly_token_quota) {
    statement.bind(5, *plan.weekly_token_quota);
  } else {
    statement.bind(5, std::nullopt);
  }
  statement.bind(6, plan.quota_period).bind(7, plan.storage_limit_bytes).bind(8, plan.review_word_limit);
  if (plan.paper_chat_limit) {
    statement.bind(9, *plan.paper_chat_limit);
  } else {
    statement.bind(9, std::nullopt);
  }
  statement.bind(10, plan.word_ai_enabled ? 1 : 0).bind(11, plan.queue_priority).bind(12, plan.code);
  return statement.run();
}

nlohmann::json to_json(const Plan& plan, std::optional<std::int64_t> free_quota) {
  nlohmann::json value = {{"code", plan.code},
                          {"name", plan.name},
                          {"month_price_fen", plan.month_price_fen},
                          {"year_price_fen", plan.year_price_fen},
                          {"purchasable", plan.purchasable},
                          {"weekly_token_quota", nullptr},
                          {"weekly_token_multiplier", nullptr},
                          {"quota_period", plan.quota_period},
                          {"storage_limit_bytes", plan.storage_limit_bytes},
                          {"review_word_limit", plan.review_word_limit},
                          {"paper_chat_limit", nullptr},
                          {"word_ai_enabled", plan.word_ai_enabled},
                          {"queue_priority", plan.queue_priority}};
  if (plan.weekly_token_quota) {
    value["weekly_token_quota"] = *plan.weekly_token_quota;
    // The multiplier stays null without a positive free quota, which also avoids dividing by zero.
    // Both sides become double first: 150 against a free quota of 100 gives 1.5, where integer
    // division would give 1.
    if (free_quota && *free_quota > 0) {
      value["weekly_token_multiplier"] =
          static_cast<double>(*plan.weekly_token_quota) / static_cast<double>(*free_quota);
    }
  }
  if (plan.paper_chat_limit) value["paper_chat_limit"] = *plan.paper_chat_limit;
  return value;
}

// Takes the plan's code from the argument and ignores any "code" or "weekly_token_multiplier" in
// the body. Every other member that to_json writes is required, so this is a full replacement and
// not a partial edit.
vmr::Result<Plan> plan_from_json(const std::string& code, const nlohmann::json& value) {
  if (!value.is_object()) return vmr::Error{"请求体必须是 JSON 对象"};
  Plan plan;
  plan.code = code;
  auto name = member<std::string>(value, "name");
  auto month = member<std::int64_t>(value, "month_price_fen");
  auto year = member<std::int64_t>(value, "year_price_fen");
  auto purchasable = member<bool>(value, "purchasable");
  auto quota = nullable_count(value, "weekly_token_quota");
  auto period = member<std::string>(value, "quota_period");
  auto storage = member<std::int64_t>(value, "storage_limit_bytes");
  auto review = member<std::int64_t>(value, "review_word_limit");
  auto chat = nullable_count(value, "paper_chat_limit");
  auto word_ai = member<bool>(value, "word_ai_enabled");
  auto priority = member<std::string>(value, "queue_priority");
  // Collects a pointer to the error of each failed member and returns the first in the order the
  // fields were read. No value() is taken until this loop has passed. The pointers refer to the
  // locals above, so the error is copied out on return.
  for (const vmr::Error* error :
       {name ? nullptr : &name.error(), month ? nullptr : &month.error(), year ? nullptr : &year.error(),
        purchasable ? nullptr : &purchasable.error(), quota ? nullptr : &quota.error(),
        period ? nullptr : &period.error(), storage ? nullptr : &storage.error(),
        review ? nullptr : &review.error(), chat ? nullptr : &chat.error(),
        word_ai ? nullptr : &word_ai.error(), priority ? nullptr : &priority.error()}) {
    if (error != nullptr) return *error;
  }
  if (period.value() != "week" && period.value() != "month")
    return vmr::Error{"quota_period 只能是 week 或 month"};
  if (priority.value() != "standard" && priority.value() != "priority") {
    return vmr::Error{"queue_priority 只能是 standard 或 priority"};
  }
  plan.name = name.value();
  plan.month_price_fen = month.value();
  plan.year_price_fen = year.value();
  plan.purchasable = purchasable.value();
  plan.weekly_token_quota = quota.value();
  plan.quota_period = period.value();
  plan.storage_limit_bytes = storage.value();
  plan.review_word_limit = review.value();
  plan.paper_chat_limit = chat.value();
  plan.word_ai_enabled = word_ai.value();
  plan.queue_priority = priority.value();
  return plan;
}

// Any text other than "priority" ranks as standard, 0.
int runner_priority(const Plan& plan) { return plan.queue_priority == "priority" ? 1 : 0; }

}  // namespace vmr::service::membership
