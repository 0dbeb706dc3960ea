/*
 * Stores rename batches and their items in SQLite and reads them back as plain records. A batch
 * starts as pending with one undone item per paper; next_item() yields the lowest undone position
 * and record_item() marks it done, so progress lives in the rows and can be picked up again after
 * a restart. Nothing here opens a transaction, so a caller that needs several statements to
 * succeed or fail together must hold one.
 */
#include "imports/batch_store.h"

#include <sqlite3.h>

#include "db/query.h"

namespace vmr::service::imports {
namespace {

// The two subqueries derive the totals from the item rows, so no stored counter has to be kept in
// step: five items with two done read as file_count 5 and processed 2. find_batch() reads these
// columns by index, so their order must match it.
constexpr const char* kBatchColumns =
    "SELECT b.id, b.user_id, b.group_id, b.filename_pattern, b.lang, b.use_crossref, b.status, b.error, "
    "(SELECT COUNT(*) FROM rename_batch_items i WHERE i.batch_id = b.id), "
    "(SELECT COUNT(*) FROM rename_batch_items i WHERE i.batch_id = b.id AND i.done = 1) "
    "FROM rename_batches b WHERE b.id = ?1";
// Shared by batch_items() and next_item(), which append their own WHERE clause; the trailing space
// keeps the joined SQL valid. The column order is the one read_item() expects.
constexpr const char* kItemColumns =
    "SELECT position, paper_id, done, original_name, new_name, year, source FROM rename_batch_items ";

BatchItem read_item(const db::Statement& row) {
  return BatchItem{row.integer(0), row.integer(1), row.integer(2) != 0, row.text(3),
                   row.text(4),    row.text(5),    row.text(6)};
}

}  // namespace

// Takes the owner, group, pattern, language and Crossref flag from `batch`; its id, status and
// counts are ignored. A failure part way returns at once and leaves the rows already inserted to
// the caller's transaction.
vmr::Result<std::int64_t> insert_batch(db::Connection& connection, const BatchRecord& batch,
                                       const std::vector<std::int64_t>& paper_ids, std::int64_t now) {
  vmr::Status inserted =
      db::run_sql(connection,
                  "INSERT INTO rename_batches (user_id, group_id, filename_pattern, lang, use_crossref, "
                  "status, created_at) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, 'pending', ?6)",
                  batch.user_id, batch.group_id, batch.pattern, batch.lang, batch.use_crossref ? 1 : 0, now);
  if (!inserted) return inserted.error();
  // Must be read before the item inserts below, because each insert on this connection can change
  // the last row id.
  auto id = static_cast<std::int64_t>(sqlite3_last_insert_rowid(connection.handle()));
  vmr::Result<db::Statement> item =
      connection.prepare("INSERT INTO rename_batch_items (batch_id, position, paper_id) VALUES (?1, ?2, ?3)");
  if (!item) return item.error();
  for (std::size_t position = 0; position < paper_ids.size(); ++position) {
    // The statement is prepared once and reused for each paper; SQLite refuses new bindings on a
    // statement that has been stepped but not reset.
    item.value().reset();
    // Positions count from 0 in the order of `paper_ids`, which is the order the batch is worked
    // through.
    item.value().bind(1, id).bind(2, static_cast<std::int64_t>(position)).bind(3, paper_ids[position]);
    if (vmr::Status done = item.value().run(); !done) return done.error();
  }
  return id;
}

vmr::Result<std::optional<BatchRecord>> find_batch(db::Connection& connection, std::int64_t id,
                                                   std::optional<std::int64_t> user_id) {
  vmr::Result<db::Statement> statement = db::prepare_bound(connection, kBatchColumns, id);
  if (!statement) return statement.error();
  db::Statement& row = statement.value();
  vmr::Result<bool> found = row.step();
  if (!found) return found.error();
  if (!found.value()) return std::optional<BatchRecord>();
  BatchRecord batch;
  batch.id = row.integer(0);
  batch.user_id = row.integer(1);
  // Another user's batch gives the same answer as a missing one, so the caller cannot tell the two
  // apart. Without `user_id` the owner is not checked.
  if (user_id && *user_id != batch.user_id) return std::optional<BatchRecord>();
  batch.group_id = row.integer(2);
  batch.pattern = row.text(3);
  batch.lang = row.text(4);
  batch.use_crossref = row.integer(5) != 0;
  batch.status = row.text(6);
  if (!row.is_null(7)) batch.error = row.text(7);
  batch.file_count = row.integer(8);
  batch.processed = row.integer(9);
  return std::optional<BatchRecord>(std::move(batch));
}

vmr::Result<std::vector<BatchItem>> batch_items(db::Connection& connection, std::int64_t batch_id) {
  return db::read_rows(
      db::prepare_bound(connection, std::string(kItemColumns) + "WHERE batch_id = ?1 ORDER BY position",
                        batch_id),
      read_item);
}

// Changes nothing, so the same item comes back until record_item() marks it done; nullopt means no
// undone item is left, which is also the result for an unknown batch.
vmr::Result<std::optional<BatchItem>> next_item(db::Connection& connection, std::int64_t batch_id) {
  vmr::Result<db::Statement> statement = db::prepare_bound(
      connection, std::string(kItemColumns) + "WHERE batch_id = ?1 AND done = 0 ORDER BY position LIMIT 1",
      batch_id);
  if (!statement) return statement.error();
  vmr::Result<bool> row = statement.value().step();
  if (!row) return row.error();
  if (!row.value()) return std::optional<BatchItem>();
  return std::optional<BatchItem>(read_item(statement.value()));
}

// Sets the outcome and the done flag in one UPDATE, so an item is never seen as done without its
// names. The row is found by batch and position; item.paper_id and item.done are not used.
vmr::Status record_item(db::Connection& connection, std::int64_t batch_id, const BatchItem& item) {
  return db::run_sql(connection,
                     "UPDATE rename_batch_items SET done = 1, original_name = ?3, new_name = ?4, year = ?5, "
                     "source = ?6 WHERE batch_id = ?1 AND position = ?2",
                     batch_id, item.position, item.original_name, item.new_name, item.year, item.source);
}

// The error column is written on every call, so a call without `error` does not keep an earlier
// message.
vmr::Status set_batch_status(db::Connection& connection, std::int64_t id, std::string_view status,
                             std::optional<std::string> error) {
  return db::run_sql(connection, "UPDATE rename_batches SET status = ?2, error = ?3 WHERE id = ?1", id,
                     status, error);
}

// Covers all users, which is why each row carries its owner. A batch drops out once its status is
// neither pending nor running.
vmr::Result<std::vector<BatchOwner>> unfinished_batches(db::Connection& connection) {
  return db::read_rows(
      connection.prepare(
          "SELECT id, user_id FROM rename_batches WHERE status IN ('pending', 'running') ORDER BY id"),
      [](const db::Statement& row) {
        return BatchOwner{row.integer(0), row.integer(1)};
      });
}

vmr::Result<std::vector<std::string>> group_file_names(db::Connection& connection, std::int64_t user_id,
                                                       std::int64_t group_id, std::int64_t except) {
  return db::read_rows(
      db::prepare_bound(connection,
                        "SELECT filename FROM papers WHERE user_id = ?1 AND group_id = ?2 AND id != ?3",
                        user_id, group_id, except),
      [](const db::Statement& row) { return row.text(0); });
}

// The WHERE clause needs both the owner and the paper id to match, so a paper id belonging to
// another user changes no row.
vmr::Status write_renamed_paper(db::Connection& connection, std::int64_t user_id,
                                const library::Paper& paper) {
  vmr::Result<db::Statement> statement = connection.prepare(
      "UPDATE papers SET filename = ?3, title = ?4, authors = ?5, year = ?6, journal = ?7, doi = ?8, source "
      "= ?9 "
      "WHERE user_id = ?1 AND id = ?2");
  if (!statement) return statement.error();
  db::Statement& update = statement.value();
  update.bind(1, user_id).bind(2, paper.id).bind(3, paper.filename);
  update.bind(4, paper.title);
  std::string authors;
  // Joins the authors with line feeds, since a comma already separates family and given names:
  // "Wang, Li" and "Chen, Bo" become two lines in one column. An empty list is bound as nullopt
  // rather than as an empty string.
  for (const std::string& author : paper.authors) authors += (authors.empty() ? "" : "\n") + author;
  update.bind(5, authors.empty() ? std::nullopt : std::optional(authors));
  update.bind(6, paper.year).bind(7, paper.journal).bind(8, paper.doi).bind(9, paper.source);
  return update.run();
}

}  // namespace vmr::service::imports
