/*
 * Serves a user's usage, plan, storage and ledger, the public list of plans, and the
 * administrators' change of a plan. Handlers for personal data resolve the caller, collect figures
 * from the allowance service, the database or the library, and hand them to the membership
 * module's JSON writers. Database failures on the reading side become internal errors, while
 * problems from the other services are passed on unchanged. Personal answers go out through one
 * helper that forbids caching; the plan list does not.
 */
#include "api/membership.h"

#include <charconv>

#include "api/admin_access.h"
#include "api/auth_input.h"
#include "api/route_binding.h"
#include "library/library.h"
#include "membership/membership_state.h"

namespace vmr::service::api {
namespace {

using http::Outcome;
using http::Reply;
using http::Request;

constexpr int kDefaultLedgerPage = 30;
constexpr int kMaxLedgerPage = 100;

// For answers that depend on who is asking: a stored copy could be shown to another user or after
// the figures have changed.
Reply private_json(const nlohmann::json& value) {
  return Reply::json(value).with_header("Cache-Control", "no-store");
}

// Reads the plan as of the current clock time, in a database connection of its own. Shared by the
// membership and storage answers.
Outcome<membership::UserPlan> plan_of(const ApiContext& context, std::int64_t user_id) {
  vmr::Result<membership::UserPlan> plan = context.database.with_connection([&](db::Connection& connection) {
    return membership::plan_of_user(connection, user_id, context.clock.unix_seconds());
  });
  if (!plan) return http::internal_error(plan.error(), "reading the membership");
  return std::move(plan).value();
}

Outcome<Reply> usage(const ApiContext& context, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  Outcome<membership::AllowanceFigures> figures = context.allowance->figures(user.value());
  if (!figures) return std::move(figures).problem();
  return private_json(membership::usage_summary_json(figures.value()));
}

Outcome<Reply> plans(const ApiContext& context, const Request&) {
  vmr::Result<std::vector<membership::Plan>> plans = context.database.with_connection(
      [](db::Connection& connection) { return membership::load_plans(connection); });
  if (!plans) return http::internal_error(plans.error(), "reading the plans");
  std::optional<std::int64_t> free_quota;
  // A separate first pass, because the free plan's quota is needed to write every plan, including
  // those listed before it. Without a plan coded "free" the value stays nullopt.
  for (const membership::Plan& plan : plans.value()) {
    if (plan.code == "free") free_quota = plan.weekly_token_quota;
  }
  nlohmann::json list = nlohmann::json::array();
  for (const membership::Plan& plan : plans.value()) list.push_back(membership::to_json(plan, free_quota));
  return Reply::json({{"plans", list}});
}

Outcome<Reply> me(const ApiContext& context, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  Outcome<membership::AllowanceFigures> figures = context.allowance->figures(user.value());
  if (!figures) return std::move(figures).problem();
  Outcome<membership::UserPlan> plan = plan_of(context, user.value().id);
  if (!plan) return std::move(plan).problem();
  return private_json(membership::membership_state_json(plan.value(), figures.value()));
}

Outcome<Reply> storage(const ApiContext& context, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  Outcome<membership::UserPlan> plan = plan_of(context, user.value().id);
  if (!plan) return std::move(plan).problem();
  // The amount used comes from the paper store and the limit from the plan; they meet only in the
  // JSON.
  Outcome<std::int64_t> used = context.library->papers().storage_used(user.value().id);
  if (!used) return std::move(used).problem();
  return private_json(membership::storage_usage_json(used.value(), plan.value().plan.storage_limit_bytes));
}

// A positive decimal query value, or nullopt when absent; a 400 naming the parameter otherwise.
Outcome<std::optional<std::int64_t>> positive_query(const Request& request, const char* name) {
  std::optional<std::string> text = request.query(name);
  // A parameter given without a value, as in "?limit=", counts as absent and is not refused.
  if (!text || text->empty()) return std::optional<std::int64_t>();
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // Refuses trailing characters ("30x"), numbers beyond 64 bits, zero and negatives. A leading
  // zero is accepted here, unlike in path ids.
  if (error != std::errc() || end != text->data() + text->size() || value <= 0) {
    return http::bad_request(std::string("参数 ") + name + " 必须是正整数");
  }
  return std::optional<std::int64_t>(value);
}

Outcome<Reply> ledger(const ApiContext& context, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  Outcome<std::optional<std::int64_t>> limit = positive_query(request, "limit");
  if (!limit) return std::move(limit).problem();
  Outcome<std::optional<std::int64_t>> before = positive_query(request, "before_id");
  if (!before) return std::move(before).problem();
  // The three parameters are checked before any is used, so a malformed before_id is a 400 even
  // when a cursor is given.
  Outcome<std::optional<std::int64_t>> cursor = positive_query(request, "cursor");
  if (!cursor) return std::move(cursor).problem();
  // The minimum is taken in 64 bits before narrowing to int, so a huge limit cannot overflow: no
  // limit gives 30, 50 stays 50 and 5000000000 becomes 100.
  int size =
      static_cast<int>(std::min<std::int64_t>(limit.value().value_or(kDefaultLedgerPage), kMaxLedgerPage));
  // Both parameters mean the same position in the ledger; the cursor wins when both are present.
  std::optional<std::int64_t> before_id = cursor.value() ? cursor.value() : before.value();
  Outcome<membership::LedgerPage> page = context.allowance->ledger(user.value().id, size, before_id);
  if (!page) return std::move(page).problem();
  nlohmann::json items = nlohmann::json::array();
  for (const membership::LedgerEntry& entry : page.value().items) items.push_back(membership::to_json(entry));
  // Written as a decimal string, which a client can send back unchanged as `cursor`; null when the
  // page names no further position.
  nlohmann::json next = page.value().next_before_id
                            ? nlohmann::json(std::to_string(*page.value().next_before_id))
                            : nlohmann::json();
  return private_json({{"items", items}, {"next_cursor", next}});
}

Outcome<Reply> change_plan(const ApiContext& context, const Request& request) {
  // Only the verdict matters here: the administrator's record is not used further, so it lives no
  // longer than this check.
  if (Outcome<accounts::User> admin = require_admin(context, request); !admin)
    return std::move(admin).problem();
  Outcome<nlohmann::json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  // The path decides which plan is changed and the body supplies its rights. A body that does not
  // form a plan is a 400 and never reaches the database.
  vmr::Result<membership::Plan> plan =
      membership::plan_from_json(std::string(request.path_param("code")), body.value());
  if (!plan) return http::bad_request(plan.error().message);
  vmr::Status saved = context.database.with_connection(
      [&](db::Connection& connection) { return membership::save_plan(connection, plan.value()); });
  if (!saved) return http::Problem{404, saved.error().message, {}, false};
  return Reply::json(membership::to_json(plan.value(), std::nullopt));
}

}  // namespace

void add_membership_routes(http::Router& router, const ApiContext& context) {
  router.get("/api/me/usage", bound(context, usage));
  router.get("/api/membership/plans", bound(context, plans));
  router.get("/api/membership/me", bound(context, me));
  router.get("/api/membership/storage", bound(context, storage));
  router.get("/api/membership/ledger", bound(context, ledger));
  // The only route here that reads a body, and so the only one with a size limit, 16 KiB.
  router.put("/api/admin/membership/plans/{code}", bound(context, change_plan),
             http::RouteOptions{16 * 1024});
}

}  // namespace vmr::service::api
