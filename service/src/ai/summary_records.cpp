/*
 * Reads a user's summaries joined with their papers, and records reports about them. The two
 * readers share one column list and one row-to-JSON function, tied together by column position.
 * The report calls first check ownership on the same connection they then use, so a summary of
 * another user and one that does not exist give the same answer. Database failures stay errors and
 * are kept apart from the "no such summary" result.
 */
#include "ai/summary_records.h"

#include <sqlite3.h>

#include <array>

#include "common/clock.h"
#include "db/query.h"

namespace vmr::service::ai {
namespace {

// The order is fixed by summary_item, which reads columns 0 to 7 by number. A column added here
// moves the body that find_summary appends as column 8, so all three places must change together.
// COALESCE turns a missing paper title into an empty text.
constexpr const char* kSummaryColumns =
    "s.id, s.paper_id, s.summary_type, s.summary_title, s.created_at, p.filename, "
    "COALESCE(p.title, ''), s.model";

// The statement must stand on a row when this is called, as it reads the current one and does not
// step.
nlohmann::json summary_item(const db::Statement& row) {
  return nlohmann::json{{"id", row.integer(0)},
                        {"paper_id", row.integer(1)},
                        {"summary_type", row.text(2)},
                        {"summary_title", row.text(3)},
                        {"created_at", common::iso_utc(row.integer(4))},
                        {"filename", row.text(5)},
                        {"paper_title", row.text(6)},
                        {"model", row.text(7)}};
}

// Whether the summary exists and belongs to the user.
vmr::Result<bool> owns(db::Connection& connection, std::int64_t user_id, std::int64_t summary_id) {
  vmr::Result<db::Statement> found = db::prepare_bound(
      connection, "SELECT 1 FROM summaries WHERE id = ?1 AND user_id = ?2", summary_id, user_id);
  if (!found) return found.error();
  // A row means yes and no row means no; a failed step is passed on as an error, not taken for
  // "not the user's".
  return found.value().step();
}

}  // namespace

// The comparison is exact, so "Hate" is refused while "hate" passes. report_summary does not call
// this, so its callers have to check the reason first.
bool is_report_reason(const std::string& reason) {
  static constexpr std::array<const char*, 6> kReasons{"sexual",         "violence", "hate",
                                                       "misinformation", "privacy",  "other"};
  for (const char* known : kReasons) {
    if (reason == known) return true;
  }
  return false;
}

vmr::Result<nlohmann::json> list_summaries(db::Database& database, std::int64_t user_id, int limit) {
  return database.with_connection([&](db::Connection& connection) -> vmr::Result<nlohmann::json> {
    // The id breaks ties between summaries made in the same second, which keeps the order stable.
    // The inner join leaves out a summary whose paper row is gone. SQLite takes a negative LIMIT
    // as no limit, so `limit` should not be negative.
    std::string sql = std::string("SELECT ") + kSummaryColumns +
                      " FROM summaries s JOIN papers p ON p.id = s.paper_id WHERE s.user_id = ?1 "
                      "ORDER BY s.created_at DESC, s.id DESC LIMIT ?2";
    auto rows = db::read_rows(db::prepare_bound(connection, sql, user_id, limit), summary_item);
    if (!rows) return rows.error();
    // Starting from an explicit array makes a user without summaries get [] and not null.
    nlohmann::json list = nlohmann::json::array();
    for (nlohmann::json& item : rows.value()) list.push_back(std::move(item));
    return list;
  });
}

vmr::Result<std::optional<nlohmann::json>> find_summary(db::Database& database, std::int64_t user_id,
                                                        std::int64_t summary_id) {
  return database.with_connection(
      [&](db::Connection& connection) -> vmr::Result<std::optional<nlohmann::json>> {
        std::string sql = std::string("SELECT ") + kSummaryColumns +
                          ", s.content FROM summaries s JOIN papers p ON p.id = s.paper_id "
                          "WHERE s.id = ?1 AND s.user_id = ?2";
        vmr::Result<db::Statement> statement = db::prepare_bound(connection, sql, summary_id, user_id);
        if (!statement) return statement.error();
        vmr::Result<bool> row = statement.value().step();
        if (!row) return row.error();
        // No row is a successful answer holding nullopt, distinct from the errors returned above.
        if (!row.value()) return std::optional<nlohmann::json>{};
        nlohmann::json summary = summary_item(statement.value());
        // The body follows the eight shared columns, hence index 8.
        summary["content"] = statement.value().text(8);
        summary["summary_text"] = "";
        return std::optional<nlohmann::json>{std::move(summary)};
      });
}

vmr::Result<std::optional<bool>> summary_reported(db::Database& database, std::int64_t user_id,
                                                  std::int64_t summary_id) {
  return database.with_connection([&](db::Connection& connection) -> vmr::Result<std::optional<bool>> {
    vmr::Result<bool> mine = owns(connection, user_id, summary_id);
    if (!mine) return mine.error();
    // Ownership is settled before the report is looked up; otherwise a foreign summary would read
    // as "not reported" (false) and not as nullopt.
    if (!mine.value()) return std::optional<bool>{};
    vmr::Result<db::Statement> report =
        db::prepare_bound(connection, "SELECT 1 FROM summary_reports WHERE summary_id = ?1 AND user_id = ?2",
                          summary_id, user_id);
    if (!report) return report.error();
    vmr::Result<bool> row = report.value().step();
    if (!row) return row.error();
    return std::optional<bool>{row.value()};
  });
}

vmr::Result<ReportOutcome> report_summary(db::Database& database, std::int64_t user_id,
                                          std::int64_t summary_id, const std::string& reason,
                                          const std::string& details, std::int64_t now) {
  return database.with_connection([&](db::Connection& connection) -> vmr::Result<ReportOutcome> {
    vmr::Result<bool> mine = owns(connection, user_id, summary_id);
    if (!mine) return mine.error();
    if (!mine.value()) return ReportOutcome::not_found;
    // The conflict clause leaves the first report's reason, details and time untouched, and relies
    // on a unique key over summary and user.
    vmr::Status inserted = db::run_sql(connection,
                                       "INSERT INTO summary_reports (summary_id, user_id, reason, details, "
                                       "created_at) VALUES (?1, ?2, ?3, ?4, ?5) "
                                       "ON CONFLICT (summary_id, user_id) DO NOTHING",
                                       summary_id, user_id, reason, details, now);
    if (!inserted) return inserted.error();
    // A skipped insert changes 0 rows and a stored one changes 1. The count belongs to the latest
    // statement on this connection, so nothing may run between the insert and this read.
    return sqlite3_changes(connection.handle()) > 0 ? ReportOutcome::recorded
                                                    : ReportOutcome::already_reported;
  });
}

}  // namespace vmr::service::ai
