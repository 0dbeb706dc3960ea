/*
 * Gathers user counts, page views and the general announcement into one structure and turns it
 * into JSON. The reads run one after another inside a single transaction, and the first failure
 * ends the whole call, so no partly filled overview is returned.
 */
#include "shell/overview.h"

#include "db/query.h"
#include "db/transaction.h"

namespace vmr::service::shell {
namespace {

constexpr std::int64_t kDaySeconds = 24 * 60 * 60;
// The comparison yields 1 or 0 for a row, so the sum counts recent accounts. SUM over an empty
// table is NULL, which COALESCE turns into 0.
constexpr std::string_view kCountUsers = "SELECT COUNT(*), COALESCE(SUM(created_at >= ?1), 0) FROM users";

vmr::Result<UserCounts> count_users(db::Connection& connection, std::int64_t since) {
  vmr::Result<db::Statement> statement = db::prepare_bound(connection, kCountUsers, since);
  if (!statement) return statement.error();
  vmr::Result<bool> row = statement.value().step();
  if (!row) return row.error();
  if (!row.value()) return UserCounts{};
  return UserCounts{statement.value().integer(0), statement.value().integer(1)};
}

}  // namespace

vmr::Result<Overview> read_overview(db::Connection& connection, std::int64_t now) {
  vmr::Result<db::Transaction> transaction =
      db::Transaction::begin(connection, db::Transaction::Mode::deferred);
  if (!transaction) return transaction.error();
  Overview overview;
  // A rolling window of 168 hours, unlike the calendar days used for page views below.
  vmr::Result<UserCounts> users = count_users(connection, now - 7 * kDaySeconds);
  if (!users) return users.error();
  overview.users = users.value();
  // Six days back, because both ends are included: on the 10th the range is the 4th to the 10th,
  // seven days.
  vmr::Result<PageViewSummary> views =
      summarise_page_views(connection, utc_day(now), utc_day(now - 6 * kDaySeconds));
  if (!views) return views.error();
  overview.page_views = std::move(views).value();
  vmr::Result<Announcement> announcement = load_announcement(connection, Audience::all);
  if (!announcement) return announcement.error();
  overview.announcement = std::move(announcement).value();
  if (vmr::Status ended = transaction.value().commit(); !ended) return ended.error();
  return overview;
}

nlohmann::json to_json(const Overview& overview) {
  nlohmann::json top = nlohmann::json::array();
  for (const PathViews& path : overview.page_views.top_paths) {
    top.push_back({{"path", path.path}, {"views", path.views}});
  }
  return {{"users", {{"total", overview.users.total}, {"last_7_days", overview.users.last_7_days}}},
          {"page_views",
           {{"today", overview.page_views.today},
            {"last_7_days", overview.page_views.last_7_days},
            {"top_paths", std::move(top)}}},
          {"announcement", to_json(overview.announcement)}};
}

}  // namespace vmr::service::shell
