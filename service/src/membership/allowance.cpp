/*
 * Keeps allowance cycles, holds and ledger entries in step in SQLite. reserve() finds or grants
 * the cycle for the present time, adds units to its frozen count and opens a hold; settle() and
 * refund() later take that hold's id to end_hold(), which unfreezes the units, adds the charge to
 * the used count and closes the hold. A cycle's counts and the matching ledger entry change in one
 * transaction, so neither is committed without the other.
 */
#include "membership/allowance.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "db/query.h"
#include "db/transaction.h"
#include "library/in_transaction.h"
#include "membership/cycle.h"
#include "membership/plan.h"

namespace vmr::service::membership {
namespace {

// A cycle row's id and figures. find_cycle() does not read a period, so `figures.period` holds its
// default until current_cycle() fills it in from the plan.
struct Cycle {
  std::int64_t id = 0;
  AllowanceFigures figures;
};

// reserve() skips the cycle for these users, so their holds have no cycle_id, freeze nothing and
// are not capped.
bool is_unlimited(const accounts::User& user) { return user.role == "admin"; }

// The range includes its start and excludes its end, so at the second where one week ends and the
// next starts, only the new row matches. Should several rows hold `now`, the latest start wins.
vmr::Result<std::optional<Cycle>> find_cycle(db::Connection& connection, std::int64_t user_id,
                                             std::int64_t now) {
  vmr::Result<db::Statement> query = db::prepare_bound(
      connection,
      "SELECT id, granted_units, used_units, frozen_units, ends_at FROM allowance_cycles "
      "WHERE user_id = ?1 AND starts_at <= ?2 AND ends_at > ?2 ORDER BY starts_at DESC LIMIT 1",
      user_id, now);
  if (!query) return query.error();
  vmr::Result<bool> row = query.value().step();
  if (!row) return row.error();
  if (!row.value()) return std::optional<Cycle>();
  Cycle cycle;
  cycle.id = query.value().integer(0);
  cycle.figures.quota_enabled = true;
  cycle.figures.granted = query.value().integer(1);
  cycle.figures.used = query.value().integer(2);
  cycle.figures.frozen = query.value().integer(3);
  cycle.figures.resets_at = query.value().integer(4);
  return std::optional<Cycle>(cycle);
}

// The user's cycle holding `now`, granted from the plan when it does not exist yet; none when the
// plan has no allowance. Inside a write transaction.
vmr::Result<std::optional<Cycle>> current_cycle(db::Connection& connection, std::int64_t user_id,
                                                std::int64_t now) {
  vmr::Result<UserPlan> plan = plan_of_user(connection, user_id, now);
  if (!plan) return plan.error();
  vmr::Result<std::optional<Cycle>> found = find_cycle(connection, user_id, now);
  // A failed query and an existing cycle both end here. The existing row keeps the units it was
  // granted even if the plan has changed since; only the period comes from the present plan.
  if (!found || found.value()) {
    if (found && found.value()) found.value()->figures.period = plan.value().plan.quota_period;
    return found;
  }
  // Checked after the lookup, so a cycle granted earlier stays usable until it ends even when the
  // plan no longer has a quota.
  if (!plan.value().plan.weekly_token_quota) return std::optional<Cycle>();
  // The full quota is granted however late in the cycle this runs, and the same figure is used
  // whether the period is a week or a month.
  const std::int64_t granted = *plan.value().plan.weekly_token_quota;
  CycleBounds bounds = cycle_containing(plan.value().plan.quota_period, now);
  vmr::Status inserted = db::run_sql(
      connection,
      "INSERT INTO allowance_cycles (user_id, starts_at, ends_at, granted_units) VALUES (?1, ?2, ?3, ?4)",
      user_id, bounds.starts_at, bounds.ends_at, granted);
  if (!inserted) return inserted.error();
  Cycle cycle;
  // Must be read before append_entry(), whose own insert on this connection would replace the last
  // row id.
  cycle.id = static_cast<std::int64_t>(sqlite3_last_insert_rowid(connection.handle()));
  cycle.figures = {false, true, plan.value().plan.quota_period, granted, 0, 0, bounds.ends_at};
  vmr::Status logged = append_entry(
      connection, LedgerEntry{0, user_id, now, "cycle_grant", cycle.id, granted, 0, granted, "", "周期发放"});
  if (!logged) return logged.error();
  return std::optional<Cycle>(cycle);
}

// What end_hold() needs from a hold row. `cycle_id` is empty when the hold was made without a
// cycle.
struct OpenHold {
  std::int64_t user_id = 0;
  std::optional<std::int64_t> cycle_id;
  std::string task_id;
  std::int64_t units = 0;
};

// Finds the hold only while its state is 'held'. An unknown id and a hold that has ended both give
// none, which lets settle() and refund() be repeated without charging or releasing twice.
vmr::Result<std::optional<OpenHold>> open_hold(db::Connection& connection, std::int64_t hold_id) {
  vmr::Result<db::Statement> query = db::prepare_bound(
      connection,
      "SELECT user_id, cycle_id, task_id, units FROM allowance_holds WHERE id = ? AND state = 'held'",
      hold_id);
  if (!query) return query.error();
  vmr::Result<bool> row = query.value().step();
  if (!row) return row.error();
  if (!row.value()) return std::optional<OpenHold>();
  OpenHold hold{query.value().integer(0), std::nullopt, query.value().text(2), query.value().integer(3)};
  if (!query.value().is_null(1)) hold.cycle_id = query.value().integer(1);
  return std::optional<OpenHold>(hold);
}

struct CycleUnits {
  std::int64_t granted = 0, used = 0, frozen = 0;
};

// Reads the counts afresh inside the caller's transaction, as other holds may have changed them
// since this one was made.
vmr::Result<std::optional<CycleUnits>> cycle_units(db::Connection& connection, std::int64_t cycle_id) {
  vmr::Result<db::Statement> query = db::prepare_bound(
      connection, "SELECT granted_units, used_units, frozen_units FROM allowance_cycles WHERE id = ?",
      cycle_id);
  if (!query) return query.error();
  vmr::Result<bool> row = query.value().step();
  if (!row) return row.error();
  if (!row.value()) return std::optional<CycleUnits>();
  return std::optional<CycleUnits>(
      CycleUnits{query.value().integer(0), query.value().integer(1), query.value().integer(2)});
}

// Ends an open hold: charges `charge` units, capped at the hold plus what the cycle still has, and
// releases the hold. Inside a write transaction.
vmr::Status end_hold(db::Connection& connection, std::int64_t hold_id, const OpenHold& hold,
                     std::int64_t charge, const std::string& kind, const std::string& reason,
                     std::int64_t now) {
  // A negative charge would give units back, so it counts as 0.
  std::int64_t charged = std::max<std::int64_t>(charge, 0);
  std::optional<std::int64_t> granted;
  if (hold.cycle_id) {
    vmr::Result<std::optional<CycleUnits>> units = cycle_units(connection, *hold.cycle_id);
    if (!units) return units.error();
    if (units.value()) {
      const CycleUnits& cycle = *units.value();
      granted = cycle.granted;
      // The upper bound is what the cycle has left once the other holds are set aside. With 1000
      // granted, 600 used, 300 frozen and a hold of 100, it is 1000 - 600 - (300 - 100) = 200, so
      // a charge of 250 becomes 200. std::clamp needs a bound of at least 0, which is given while
      // used plus frozen stays within granted.
      charged =
          std::clamp<std::int64_t>(charged, 0, cycle.granted - cycle.used - (cycle.frozen - hold.units));
      vmr::Status changed = db::run_sql(
          connection,
          "UPDATE allowance_cycles SET frozen_units = frozen_units - ?2, used_units = used_units + ?3 "
          "WHERE id = ?1",
          *hold.cycle_id, hold.units, charged);
      if (!changed) return changed;
    }
  }
  // Taking the hold out of 'held' is what stops a second end_hold() for it. A kind other than
  // "settle" is stored as refunded.
  vmr::Status marked = db::run_sql(connection, "UPDATE allowance_holds SET state = ?2 WHERE id = ?1", hold_id,
                                   kind == "settle" ? "settled" : "refunded");
  if (!marked) return marked;
  // Settling a hold of 100 units with a charge of 70 logs -70 for the balance and -100 for the
  // frozen units. Without a cycle nothing was frozen, so the second figure is 0 while the charge
  // is still recorded.
  return append_entry(connection,
                      LedgerEntry{0, hold.user_id, now, kind, hold.cycle_id, -charged,
                                  hold.cycle_id ? -hold.units : 0, granted, hold.task_id, reason});
}

// Runs `work` and commits only when it succeeds; on an error it returns with the transaction
// uncommitted, so `work` may stop halfway through its writes.
template <class Work>
vmr::Status in_write_transaction(db::Database& database, Work&& work) {
  return database.with_connection([&](db::Connection& connection) -> vmr::Status {
    vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
    if (!transaction) return transaction.error();
    if (vmr::Status done = work(connection); !done) return done;
    return transaction.value().commit();
  });
}

}  // namespace

// Rounded to one decimal: 1000 of 3000 units left gives 33.3. The unlimited case comes first
// because such a user may have no quota, and the test on `granted` keeps the division from a zero
// divisor.
double AllowanceFigures::remaining_percent() const {
  if (unlimited) return 100.0;
  if (!quota_enabled || granted <= 0) return 0.0;
  double percent =
      100.0 * static_cast<double>(std::max<std::int64_t>(available(), 0)) / static_cast<double>(granted);
  return std::round(percent * 10.0) / 10.0;
}

http::Outcome<Hold> Allowance::reserve(const accounts::User& user, const std::string& task_id,
                                       std::int64_t estimate) {
  const std::int64_t now = clock_.unix_seconds();
  return library::in_transaction<Hold>(
      database_, "holding allowance", [&](db::Connection& connection) -> http::Outcome<Hold> {
        // An estimate of 0 or less still holds one unit.
        Hold hold{0, std::max<std::int64_t>(estimate, 1)};
        std::optional<std::int64_t> cycle_id;
        std::optional<std::int64_t> granted;
        if (!is_unlimited(user)) {
          vmr::Result<std::optional<Cycle>> cycle = current_cycle(connection, user.id, now);
          if (!cycle) return http::internal_error(cycle.error(), "reading the allowance cycle");
          if (!cycle.value()) return http::Problem{402, kAllowanceNotConfigured, {}, false};
          const AllowanceFigures& figures = cycle.value()->figures;
          if (figures.available() <= 0) {
            return http::Problem{
                402, figures.period == "month" ? kAllowanceUsedUpMonthly : kAllowanceUsedUp, {}, false};
          }
          // A task may start with less than its estimate: 500 wanted with 120 available holds 120.
          // The check above guarantees at least 1 here, and the cap keeps used plus frozen within
          // granted, which end_hold() relies on.
          hold.units = std::min(hold.units, figures.available());
          cycle_id = cycle.value()->id;
          granted = figures.granted;
          vmr::Status frozen = db::run_sql(
              connection, "UPDATE allowance_cycles SET frozen_units = frozen_units + ?2 WHERE id = ?1",
              *cycle_id, hold.units);
          if (!frozen) return http::internal_error(frozen.error(), "holding allowance");
        }
        // No state is given, so the column's default has to be 'held' for open_hold() to find the
        // row later.
        vmr::Result<db::Statement> insert = connection.prepare(
            "INSERT INTO allowance_holds (user_id, cycle_id, task_id, units, created_at) VALUES (?1, ?2, ?3, "
            "?4, ?5)");
        if (!insert) return http::internal_error(insert.error(), "holding allowance");
        insert.value().bind(1, user.id);
        if (cycle_id) {
          insert.value().bind(2, *cycle_id);
        } else {
          insert.value().bind(2, std::nullopt);
        }
        insert.value().bind(3, task_id).bind(4, hold.units).bind(5, now);
        if (vmr::Status run = insert.value().run(); !run)
          return http::internal_error(run.error(), "holding allowance");
        // Read before the ledger insert below, which would replace the last row id.
        hold.id = static_cast<std::int64_t>(sqlite3_last_insert_rowid(connection.handle()));
        // The balance change is 0 because holding units only freezes them; the charge is logged
        // when the hold ends.
        vmr::Status logged =
            append_entry(connection, LedgerEntry{0, user.id, now, "reserve", cycle_id, 0,
                                                 cycle_id ? hold.units : 0, granted, task_id, "任务冻结"});
        if (!logged) return http::internal_error(logged.error(), "holding allowance");
        return hold;
      });
}

vmr::Status Allowance::settle(std::int64_t hold_id, std::int64_t used_units) {
  const std::int64_t now = clock_.unix_seconds();
  return in_write_transaction(database_, [&](db::Connection& connection) -> vmr::Status {
    vmr::Result<std::optional<OpenHold>> hold = open_hold(connection, hold_id);
    if (!hold) return hold.error();
    // A hold that has already ended counts as success, so a late or repeated call is harmless to
    // the counts.
    if (!hold.value()) return vmr::Ok{};
    return end_hold(connection, hold_id, *hold.value(), used_units, "settle", "任务结算", now);
  });
}

vmr::Status Allowance::refund(std::int64_t hold_id, const std::string& reason) {
  const std::int64_t now = clock_.unix_seconds();
  return in_write_transaction(database_, [&](db::Connection& connection) -> vmr::Status {
    vmr::Result<std::optional<OpenHold>> hold = open_hold(connection, hold_id);
    if (!hold) return hold.error();
    if (!hold.value()) return vmr::Ok{};
    // With a charge of 0, end_hold() returns the whole hold to what is available.
    return end_hold(connection, hold_id, *hold.value(), 0, "refund", reason, now);
  });
}

// Cannot tell an abandoned hold from one whose task is running, so it must finish before this
// process starts reserving. All refunds share one transaction: if one fails, none is committed and
// the error is returned instead of a count.
vmr::Result<int> Allowance::refund_abandoned(const std::string& reason) {
  const std::int64_t now = clock_.unix_seconds();
  int count = 0;
  vmr::Status done = in_write_transaction(database_, [&](db::Connection& connection) -> vmr::Status {
    vmr::Result<db::Statement> query =
        connection.prepare("SELECT id FROM allowance_holds WHERE state = 'held'");
    if (!query) return query.error();
    // The ids are collected first, so the query has been read to its end before end_hold() changes
    // the state it filters on.
    std::vector<std::int64_t> ids;
    while (true) {
      vmr::Result<bool> row = query.value().step();
      if (!row) return row.error();
      if (!row.value()) break;
      ids.push_back(query.value().integer(0));
    }
    for (std::int64_t id : ids) {
      vmr::Result<std::optional<OpenHold>> hold = open_hold(connection, id);
      if (!hold) return hold.error();
      if (!hold.value()) continue;
      if (vmr::Status ended = end_hold(connection, id, *hold.value(), 0, "refund", reason, now); !ended)
        return ended;
      ++count;
    }
    return vmr::Ok{};
  });
  if (!done) return done.error();
  return count;
}

// Not a pure read: current_cycle() may insert the cycle and its grant entry, so this needs a write
// transaction too.
http::Outcome<AllowanceFigures> Allowance::figures(const accounts::User& user) {
  const std::int64_t now = clock_.unix_seconds();
  return library::in_transaction<AllowanceFigures>(
      database_, "reading the allowance", [&](db::Connection& connection) -> http::Outcome<AllowanceFigures> {
        vmr::Result<std::optional<Cycle>> cycle = current_cycle(connection, user.id, now);
        if (!cycle) return http::internal_error(cycle.error(), "reading the allowance cycle");
        AllowanceFigures figures;
        if (cycle.value()) {
          figures = cycle.value()->figures;
        } else {
          // Without a cycle the counts stay 0 and `quota_enabled` false, but the period and the
          // end it would have are still reported.
          vmr::Result<UserPlan> plan = plan_of_user(connection, user.id, now);
          if (!plan) return http::internal_error(plan.error(), "reading the plan");
          figures.period = plan.value().plan.quota_period;
          figures.resets_at = cycle_containing(figures.period, now).ends_at;
        }
        // Set last because the assignment from the cycle above overwrites the whole struct.
        figures.unlimited = is_unlimited(user);
        return figures;
      });
}

http::Outcome<LedgerPage> Allowance::ledger(std::int64_t user_id, int limit,
                                            std::optional<std::int64_t> before_id) {
  vmr::Result<LedgerPage> page = database_.with_connection(
      [&](db::Connection& connection) { return list_entries(connection, user_id, limit, before_id); });
  if (!page) return http::internal_error(page.error(), "reading the ledger");
  return std::move(page).value();
}

// A period other than "month" is reported as "week", matching cycle_containing(). A `resets_at` of
// 0 means not set and becomes null.
nlohmann::json usage_summary_json(const AllowanceFigures& figures) {
  return {{"remaining_percent", figures.remaining_percent()},
          {"unlimited", figures.unlimited},
          {"period", figures.period == "month" ? "month" : "week"},
          {"next_task_source", "weekly"},
          {"resets_at",
           figures.resets_at > 0 ? nlohmann::json(common::iso_utc(figures.resets_at)) : nlohmann::json()}};
}

}  // namespace vmr::service::membership
