// The metered AI allowance on a real SQLite file: holds, charges and refunds, a restart between a
// hold and its charge, concurrent tasks, and cycle boundaries.
#include "membership/allowance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "db/query.h"
#include "membership/cycle.h"
#include "test_service.h"

namespace vmr::service::testing {
namespace {

using membership::Allowance;
using membership::AllowanceFigures;
using membership::Hold;

// Each test gets its own temporary database file, a clock it moves by hand, and one ordinary user
// whose free plan grants 1000 units, the number the expected figures below are worked out from.
class AllowanceTest : public ::testing::Test {
 protected:
  // The order matters: add_user() and set_free_quota() both write through database_, which open()
  // creates.
  void SetUp() override {
    open();
    user_ = add_user("reader@example.org", "user");
    set_free_quota(1000);
  }

  // Opens the same file again on a second call, so a test can act out a process restart: rows
  // survive, in-memory state does not. The old Allowance goes first because it was built on
  // *database_.
  void open() {
    allowance_.reset();
    database_.reset();
    auto database = db::Database::open(dir_.path() / "test.db");
    ASSERT_TRUE(database) << database.error().message;
    database_ = std::move(database).value();
    allowance_ = std::make_unique<Allowance>(*database_, clock_);
  }

  accounts::User add_user(const std::string& email, const std::string& role) {
    accounts::User user;
    user.email = email;
    user.role = role;
    database_->with_connection([&](db::Connection& connection) {
      EXPECT_TRUE(
          db::run_sql(connection,
                      "INSERT INTO users (email, password_hash, role, created_at, password_changed_at) "
                      "VALUES (?1, 'x', ?2, 0, 0)",
                      email, role));
      // SQLite keeps the last row id per connection, so it is read inside the callback, on the
      // connection that did the insert.
      user.id = sqlite3_last_insert_rowid(connection.handle());
    });
    return user;
  }

  void set_free_quota(std::int64_t units) {
    database_->with_connection([&](db::Connection& connection) {
      EXPECT_TRUE(db::run_sql(
          connection, "UPDATE membership_plans SET weekly_token_quota = ? WHERE code = 'free'", units));
    });
  }

  // A failed lookup is recorded as a test failure and default figures are returned, so the caller
  // can carry on to its own checks.
  AllowanceFigures figures(const accounts::User& user) {
    auto figures = allowance_->figures(user);
    EXPECT_TRUE(figures);
    return figures ? figures.value() : AllowanceFigures{};
  }

  // Walks the ledger page backwards, so the kinds read oldest first and a test can state them in
  // the order they happened.
  std::vector<std::string> ledger_kinds() {
    auto page = allowance_->ledger(user_.id, 100, std::nullopt);
    EXPECT_TRUE(page);
    std::vector<std::string> kinds;
    for (auto it = page.value().items.rbegin(); it != page.value().items.rend(); ++it)
      kinds.push_back(it->kind);
    return kinds;
  }

  // Declared first and so destroyed last: the Allowance goes before the database it uses, and the
  // directory outlives both.
  TempDir dir_;
  ManualClock clock_;
  std::unique_ptr<db::Database> database_;
  std::unique_ptr<Allowance> allowance_;
  accounts::User user_;
};

TEST_F(AllowanceTest, HoldsChargesAndRefundsAsTheTaskEnds) {
  struct Case {
    const char* name;
    std::int64_t estimate;
    std::int64_t used;  // -1: refunded
    std::int64_t held, charged;
  };
  const Case cases[] = {
      {"charges what was used", 300, 120, 300, 120},
      {"charges beyond the estimate while the cycle has units", 100, 250, 100, 250},
      {"caps a hold at what is available", 5000, 400, 1000, 400},
      {"caps a charge at the cycle's grant", 200, 9000, 200, 1000},
      {"refunds a failed task in full", 300, -1, 300, 0},
      {"holds at least one unit", 0, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Seven days is one whole weekly cycle, so the 1000 units charged by the fourth case do not
    // shrink what the fifth can hold.
    clock_.advance(std::chrono::hours(24 * 7));  // a fresh cycle for each case
    auto hold = allowance_->reserve(user_, "task", c.estimate);
    ASSERT_TRUE(hold) << hold.problem().detail;
    // The hold is the estimate kept between one unit and what is available: 5000 becomes 1000, and
    // 0 becomes 1.
    EXPECT_EQ(hold.value().units, c.held);
    EXPECT_EQ(figures(user_).frozen, c.held);
    if (c.used < 0) {
      ASSERT_TRUE(allowance_->refund(hold.value().id, "failed"));
    } else {
      // The charge follows real use, not the hold: 250 used on a hold of 100 takes 150 more from
      // the free units, while 9000 used stops at the 1000 granted.
      ASSERT_TRUE(allowance_->settle(hold.value().id, c.used));
    }
    // Ending a hold twice changes nothing.
    ASSERT_TRUE(allowance_->settle(hold.value().id, 999));
    ASSERT_TRUE(allowance_->refund(hold.value().id, "again"));
    AllowanceFigures after = figures(user_);
    EXPECT_EQ(after.frozen, 0);
    EXPECT_EQ(after.used, c.charged);
    // Units held but not used must be free again: a hold of 300 with 120 used leaves 880.
    EXPECT_EQ(after.available(), 1000 - c.charged);
  }
}

TEST_F(AllowanceTest, RefusesATaskWhenNothingIsLeftAndAdministratorsAreUnlimited) {
  auto hold = allowance_->reserve(user_, "big", 1000);
  ASSERT_TRUE(hold);
  // The first task has only held its 1000 units, not spent them, yet that is enough to refuse a
  // second one.
  auto refused = allowance_->reserve(user_, "next", 10);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.problem().status, 402);
  EXPECT_EQ(refused.problem().detail, membership::kAllowanceUsedUp);
  ASSERT_TRUE(allowance_->settle(hold.value().id, 1000));
  // Settling turned the whole hold into use, so even a single unit is refused.
  EXPECT_FALSE(allowance_->reserve(user_, "after", 1));
  EXPECT_EQ(figures(user_).remaining_percent(), 0.0);

  accounts::User admin = add_user("admin@example.org", "admin");
  // Fifty times the free quota, so a limit wrongly applied to administrators would show up here.
  auto unlimited = allowance_->reserve(admin, "admin", 50'000);
  ASSERT_TRUE(unlimited);
  ASSERT_TRUE(allowance_->settle(unlimited.value().id, 50'000));
  EXPECT_TRUE(figures(admin).unlimited);
  EXPECT_EQ(figures(admin).remaining_percent(), 100.0);

  // The clock moves to the next week after the quota changes, so the new cycle is granted zero
  // units and the first request is refused with nothing spent.
  set_free_quota(0);
  clock_.advance(std::chrono::hours(24 * 7));
  auto empty = allowance_->reserve(user_, "none", 1);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.problem().status, 402);
}

TEST_F(AllowanceTest, ARestartBetweenHoldAndChargeRefundsTheHold) {
  auto hold = allowance_->reserve(user_, "summary-7", 400);
  ASSERT_TRUE(hold);
  open();  // the process died with the task running
  // Ends the holds left open by the earlier run and returns how many there were. A second sweep,
  // at the end of the test, finds none.
  auto refunded = allowance_->refund_abandoned("restart");
  ASSERT_TRUE(refunded);
  EXPECT_EQ(refunded.value(), 1);
  AllowanceFigures after = figures(user_);
  EXPECT_EQ(after.frozen, 0);
  EXPECT_EQ(after.used, 0);
  // A late charge of the same task finds the hold ended and charges nothing.
  ASSERT_TRUE(allowance_->settle(hold.value().id, 400));
  EXPECT_EQ(figures(user_).used, 0);
  // The late settle must leave no trace in the ledger either, so the whole sequence is compared.
  EXPECT_EQ(ledger_kinds(), (std::vector<std::string>{"cycle_grant", "reserve", "refund"}));
  EXPECT_EQ(allowance_->refund_abandoned("restart").value(), 0);
}

// Eight tasks want 2400 units of 1000. Three holds of 300 leave 100, a fourth is cut to those 100,
// and the rest are refused, whichever threads come first.
TEST_F(AllowanceTest, ConcurrentTasksNeverSpendMoreThanTheCycleGranted) {
  std::atomic<int> refused = 0;
  std::vector<std::thread> tasks;
  for (int i = 0; i < 8; ++i) {
    // The loop counter is captured by value because it changes while threads run; the other
    // captures are references, valid because the threads are joined before the test ends.
    tasks.emplace_back([&, i] {
      auto hold = allowance_->reserve(user_, "task-" + std::to_string(i), 300);
      if (!hold) {
        ++refused;
        return;
      }
      EXPECT_TRUE(allowance_->settle(hold.value().id, 300));
    });
  }
  for (std::thread& task : tasks) task.join();
  AllowanceFigures after = figures(user_);
  EXPECT_EQ(after.frozen, 0);
  EXPECT_LE(after.used, 1000);
  EXPECT_GT(refused.load(), 0);
}

TEST_F(AllowanceTest, ANewCycleGrantsAFreshAllowanceAndHoldsStayWithTheirCycle) {
  auto old_hold = allowance_->reserve(user_, "old", 600);
  ASSERT_TRUE(old_hold);
  AllowanceFigures first = figures(user_);
  // Lands exactly on resets_at, which already belongs to the new cycle. The old hold is still
  // open, yet it must not count as frozen there.
  clock_.advance(std::chrono::seconds(first.resets_at - clock_.unix_seconds()));
  AllowanceFigures second = figures(user_);
  EXPECT_EQ(second.frozen, 0);
  EXPECT_EQ(second.available(), 1000);
  EXPECT_EQ(second.resets_at, first.resets_at + 7 * 86400);
  ASSERT_TRUE(allowance_->settle(old_hold.value().id, 600));
  EXPECT_EQ(figures(user_).used, 0);  // charged to the cycle it was held in
}

TEST(AllowanceCycle, WeeksStartOnMondayAndMonthsOnTheFirst) {
  struct Case {
    const char* period;
    std::int64_t now, starts_at, ends_at;
  };
  // A cycle includes its start and excludes its end, so the end of one row can be the start of the
  // next. The first row has a negative start, which catches rounding towards zero instead of down.
  const Case cases[] = {
      // Thursday 1970-01-01: the week of Monday 1969-12-29.
      {"week", 0, -3 * 86400, 4 * 86400},
      // Monday 2026-02-02 00:00:00 UTC and one second before it.
      {"week", 1769990400, 1769990400, 1770595200},
      {"week", 1769990399, 1769385600, 1769990400},
      // 2026-02-28 12:00 UTC: February 2026, then March.
      {"month", 1772280000, 1769904000, 1772323200},
      {"month", 1772323200, 1772323200, 1775001600},
  };
  for (const Case& c : cases) {
    membership::CycleBounds bounds = membership::cycle_containing(c.period, c.now);
    EXPECT_EQ(bounds.starts_at, c.starts_at) << c.period << " " << c.now;
    EXPECT_EQ(bounds.ends_at, c.ends_at) << c.period << " " << c.now;
  }
}

}  // namespace
}  // namespace vmr::service::testing
