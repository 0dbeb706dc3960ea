/*
 * Inserts a finished summary and answers with its JSON record, built from the values just written
 * plus the paper's file name and title. Both statements run on the one connection that
 * with_connection hands in.
 */
#include "ai/summary_store.h"

#include <sqlite3.h>

#include "common/clock.h"
#include "db/query.h"

namespace vmr::service::ai {

vmr::Result<nlohmann::json> save_summary(db::Database& database, const NewSummary& summary,
                                         std::int64_t now) {
  return database.with_connection([&](db::Connection& connection) -> vmr::Result<nlohmann::json> {
    vmr::Status inserted =
        db::run_sql(connection,
                    "INSERT INTO summaries (user_id, paper_id, summary_type, summary_title, "
                    "content, model, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                    summary.user_id, summary.paper_id, summary.summary_type, summary.summary_title,
                    summary.content, summary.model, now);
    if (!inserted) return inserted.error();
    // SQLite keeps this id per connection, so it must be read before another insert runs on the
    // same one.
    const auto id = static_cast<std::int64_t>(sqlite3_last_insert_rowid(connection.handle()));
    vmr::Result<db::Statement> paper = db::prepare_bound(
        connection, "SELECT filename, COALESCE(title, '') FROM papers WHERE id = ?", summary.paper_id);
    if (!paper) return paper.error();
    vmr::Result<bool> row = paper.value().step();
    if (!row) return row.error();
    // Has the same fields as the record find_summary builds, so a change to one belongs in both. A
    // paper row that is not found gives empty names, not an error.
    return nlohmann::json{{"id", id},
                          {"paper_id", summary.paper_id},
                          {"summary_type", summary.summary_type},
                          {"summary_title", summary.summary_title},
                          {"content", summary.content},
                          {"summary_text", ""},
                          {"model", summary.model},
                          {"created_at", common::iso_utc(now)},
                          {"filename", row.value() ? paper.value().text(0) : ""},
                          {"paper_title", row.value() ? paper.value().text(1) : ""}};
  });
}

}  // namespace vmr::service::ai
