/*
 * Turns rows of the papers table into Paper records and back, and keeps each user's storage figure
 * in the users table. The statements that read whole papers share one column list, put in by
 * with_columns and taken apart by position in read_paper; lists run through visit_all, which
 * read_all wraps to gather a vector. Inserting or deleting papers leaves the storage figure alone,
 * so a caller changes it with add_storage_used in the same transaction. No function here begins,
 * commits or rolls back; a failed prepare or step goes straight back to the caller.
 */
#include "library/paper_store.h"

#include <sqlite3.h>

#include "db/query.h"

namespace vmr::service::library {
namespace {

// The order is a contract with read_paper, which reads by position: id is 0, file_key 14 and the
// newest summary's id 15. A column put in the middle shifts every number after it. The subselect
// gives NULL for a paper without summaries.
constexpr std::string_view kColumns =
    "id, group_id, filename, title, title_zh, authors, year, journal, doi, source, page_count, size, "
    "is_favorite, created_at, file_key, "
    "(SELECT max(s.id) FROM summaries s WHERE s.paper_id = papers.id)";

// %COLUMNS% is a placeholder, not SQL, so this text must pass through with_columns before it is
// prepared. The filter must stay the same as in kCountGroup, or the count and the list disagree.
constexpr std::string_view kListGroup =
    "SELECT %COLUMNS% FROM papers WHERE user_id = ?1 AND group_id = ?2 ORDER BY id DESC";
constexpr std::string_view kListFavorites =
    "SELECT %COLUMNS% FROM papers WHERE user_id = ?1 AND is_favorite = 1 ORDER BY id DESC";
constexpr std::string_view kCountGroup = "SELECT count(*) FROM papers WHERE user_id = ?1 AND group_id = ?2";
constexpr std::string_view kCountFavorites =
    "SELECT count(*) FROM papers WHERE user_id = ?1 AND is_favorite = 1";
constexpr std::string_view kFind = "SELECT %COLUMNS% FROM papers WHERE user_id = ?1 AND id = ?2";
// The id is left out, so SQLite assigns it. insert_paper binds by these parameter numbers.
constexpr std::string_view kInsert =
    "INSERT INTO papers (user_id, group_id, filename, title, title_zh, authors, year, journal, doi, source, "
    "page_count, size, is_favorite, created_at, file_key) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";
// ?1 and ?2 pick the row, so the changed fields start at ?3. Authors, size and file key are not
// listed, so an update cannot alter them.
constexpr std::string_view kUpdate =
    "UPDATE papers SET group_id = ?3, filename = ?4, title = ?5, title_zh = ?6, is_favorite = ?7 "
    "WHERE user_id = ?1 AND id = ?2";
constexpr std::string_view kDelete = "DELETE FROM papers WHERE user_id = ?1 AND id = ?2";
constexpr std::string_view kGroupFiles =
    "SELECT file_key, size FROM papers WHERE user_id = ?1 AND group_id = ?2";
constexpr std::string_view kGroupPaperIds = "SELECT id FROM papers WHERE user_id = ?1 AND group_id = ?2";
constexpr std::string_view kDeleteGroupPapers = "DELETE FROM papers WHERE user_id = ?1 AND group_id = ?2";
// With 500 bytes on record and a delta of -800 this stores 0, not -300.
constexpr std::string_view kAddStorage =
    "UPDATE users SET storage_used = max(0, storage_used + ?2) WHERE id = ?1";
constexpr std::string_view kStorage = "SELECT storage_used FROM users WHERE id = ?1";
// Unlike the statements above, this one has no user filter: recorded_files needs the files of all
// users.
constexpr std::string_view kAllFiles = "SELECT user_id, file_key FROM papers";

// 9 is the length of the placeholder. Only its first occurrence is replaced, and text without one
// makes replace throw std::out_of_range.
std::string with_columns(std::string_view sql) {
  std::string text(sql);
  text.replace(text.find("%COLUMNS%"), 9, kColumns);
  return text;
}

// Keeps NULL apart from an empty text: NULL becomes nullopt, while "" comes back as a value.
std::optional<std::string> optional_text(const db::Statement& row, int column) {
  if (row.is_null(column)) return std::nullopt;
  return row.text(column);
}

// Authors are stored one per line (a cleaned name never holds a line break).
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Empty lines are skipped: "A\n\nB" gives A and B. The last line has no break, so its end is the
  // text's size and the next start lies beyond it, which ends the loop.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  // The break goes before each name but the first, so "A" and "B" become "A\nB" with none at the
  // end, the form split_lines reads.
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// The statement must stand on a row of a query built with kColumns. Columns that may be NULL are
// tested first and leave their field unset.
StoredPaper read_paper(const db::Statement& row) {
  StoredPaper stored;
  Paper& paper = stored.paper;
  paper.id = row.integer(0);
  paper.group_id = row.integer(1);
  paper.filename = row.text(2);
  paper.title = optional_text(row, 3);
  paper.title_zh = optional_text(row, 4);
  if (!row.is_null(5)) paper.authors = split_lines(row.text(5));
  if (!row.is_null(6)) paper.year = row.integer(6);
  paper.journal = optional_text(row, 7);
  paper.doi = optional_text(row, 8);
  paper.source = optional_text(row, 9);
  paper.page_count = row.integer(10);
  paper.size = row.integer(11);
  paper.is_favorite = row.integer(12) != 0;
  paper.created_at = row.integer(13);
  stored.file_key = row.text(14);
  if (!row.is_null(15)) paper.summary_id = row.integer(15);
  return stored;
}

// Takes the prepare result as it is, so that callers need not test it. If a later step fails, the
// visitor has already been given the rows before it.
vmr::Status visit_all(vmr::Result<db::Statement> statement, const PaperVisitor& each) {
  if (!statement) return statement.error();
  for (;;) {
    vmr::Result<bool> row = statement.value().step();
    if (!row) return row.error();
    if (!row.value()) return vmr::Ok{};
    // A fresh record for each row, so the visitor may move the paper out. The file key stays
    // behind here and is dropped.
    StoredPaper stored = read_paper(statement.value());
    each(stored.paper);
  }
}

vmr::Result<std::vector<Paper>> read_all(vmr::Result<db::Statement> statement) {
  std::vector<Paper> papers;
  vmr::Status read =
      visit_all(std::move(statement), [&](Paper& paper) { papers.push_back(std::move(paper)); });
  // A failed read gives only the error; the papers gathered so far are dropped.
  if (!read) return read.error();
  return papers;
}

}  // namespace

vmr::Result<std::vector<Paper>> list_group_papers(db::Connection& connection, std::int64_t user_id,
                                                  std::int64_t group_id) {
  return read_all(db::prepare_bound(connection, with_columns(kListGroup), user_id, group_id));
}

vmr::Result<std::vector<Paper>> list_favorite_papers(db::Connection& connection, std::int64_t user_id) {
  return read_all(db::prepare_bound(connection, with_columns(kListFavorites), user_id));
}

vmr::Status visit_group_papers(db::Connection& connection, std::int64_t user_id, std::int64_t group_id,
                               const PaperVisitor& each) {
  return visit_all(db::prepare_bound(connection, with_columns(kListGroup), user_id, group_id), each);
}

vmr::Status visit_favorite_papers(db::Connection& connection, std::int64_t user_id,
                                  const PaperVisitor& each) {
  return visit_all(db::prepare_bound(connection, with_columns(kListFavorites), user_id), each);
}

vmr::Result<std::int64_t> count_papers(db::Connection& connection, std::int64_t user_id,
                                       std::optional<std::int64_t> group_id) {
  // No group means the favourites. count(*) gives a row even when nothing matches, so an empty
  // list arrives as 0 and not as a missing row.
  vmr::Result<db::Statement> statement = group_id
                                             ? db::prepare_bound(connection, kCountGroup, user_id, *group_id)
                                             : db::prepare_bound(connection, kCountFavorites, user_id);
  if (!statement) return statement.error();
  vmr::Result<bool> row = statement.value().step();
  if (!row) return row.error();
  return row.value() ? statement.value().integer(0) : 0;
}

vmr::Result<std::optional<StoredPaper>> find_paper(db::Connection& connection, std::int64_t user_id,
                                                   std::int64_t id) {
  vmr::Result<db::Statement> statement = db::prepare_bound(connection, with_columns(kFind), user_id, id);
  if (!statement) return statement.error();
  vmr::Result<bool> row = statement.value().step();
  if (!row) return row.error();
  // A missing paper is a successful answer holding nothing, apart from the database errors
  // returned above.
  if (!row.value()) return std::optional<StoredPaper>();
  return std::optional<StoredPaper>(read_paper(statement.value()));
}

vmr::Result<std::int64_t> insert_paper(db::Connection& connection, std::int64_t user_id,
                                       const StoredPaper& stored) {
  const Paper& paper = stored.paper;
  vmr::Result<db::Statement> statement = connection.prepare(kInsert);
  if (!statement) return statement.error();
  db::Statement& insert = statement.value();
  insert.bind(1, user_id).bind(2, paper.group_id).bind(3, paper.filename);
  insert.bind(4, paper.title);
  insert.bind(5, paper.title_zh);
  // An empty author list is bound as no value, and read_paper gives back an empty list for NULL.
  insert.bind(6, paper.authors.empty() ? std::nullopt : std::optional(join_lines(paper.authors)));
  insert.bind(7, paper.year);
  insert.bind(8, paper.journal);
  insert.bind(9, paper.doi);
  insert.bind(10, paper.source);
  insert.bind(11, paper.page_count)
      .bind(12, paper.size)
      .bind(13, paper.is_favorite ? 1 : 0)
      .bind(14, paper.created_at)
      .bind(15, stored.file_key);
  if (vmr::Status done = insert.run(); !done) return done.error();
  // SQLite keeps the last row id per connection, so it is read here before another insert on this
  // connection can replace it.
  return static_cast<std::int64_t>(sqlite3_last_insert_rowid(connection.handle()));
}

// All five changeable fields are written, so pass a record read in the same transaction with only
// the wanted fields altered. An id the user does not own matches no row.
vmr::Status update_paper(db::Connection& connection, std::int64_t user_id, const Paper& paper) {
  vmr::Result<db::Statement> statement = connection.prepare(kUpdate);
  if (!statement) return statement.error();
  db::Statement& update = statement.value();
  update.bind(1, user_id).bind(2, paper.id).bind(3, paper.group_id).bind(4, paper.filename);
  update.bind(5, paper.title);
  update.bind(6, paper.title_zh);
  update.bind(7, paper.is_favorite ? 1 : 0);
  return update.run();
}

// Deletes the row alone; the caller lowers the storage figure and removes the file.
vmr::Status delete_paper(db::Connection& connection, std::int64_t user_id, std::int64_t id) {
  return db::run_sql(connection, kDelete, user_id, id);
}

// Ids come group by group, in the order the groups are given. A group listed twice gives its
// papers twice.
vmr::Result<std::vector<std::int64_t>> group_paper_ids(db::Connection& connection, std::int64_t user_id,
                                                       const std::vector<std::int64_t>& group_ids) {
  std::vector<std::int64_t> ids;
  for (std::int64_t group_id : group_ids) {
    vmr::Result<db::Statement> papers = db::prepare_bound(connection, kGroupPaperIds, user_id, group_id);
    if (!papers) return papers.error();
    for (;;) {
      vmr::Result<bool> row = papers.value().step();
      if (!row) return row.error();
      if (!row.value()) break;
      ids.push_back(papers.value().integer(0));
    }
  }
  return ids;
}

// Keys and sizes are read before the delete, since the rows are gone afterwards. An error at a
// later group leaves the earlier ones deleted on this connection, so the caller must roll back.
vmr::Result<RemovedFiles> delete_group_papers(db::Connection& connection, std::int64_t user_id,
                                              const std::vector<std::int64_t>& group_ids) {
  RemovedFiles removed;
  for (std::int64_t group_id : group_ids) {
    vmr::Result<db::Statement> files = db::prepare_bound(connection, kGroupFiles, user_id, group_id);
    if (!files) return files.error();
    for (;;) {
      vmr::Result<bool> row = files.value().step();
      if (!row) return row.error();
      if (!row.value()) break;
      removed.file_keys.push_back(files.value().text(0));
      // The total is positive: files of 300 and 200 bytes give 500, which the caller negates for
      // add_storage_used.
      removed.bytes += files.value().integer(1);
    }
    if (vmr::Status deleted = db::run_sql(connection, kDeleteGroupPapers, user_id, group_id); !deleted) {
      return deleted.error();
    }
  }
  return removed;
}

vmr::Status add_storage_used(db::Connection& connection, std::int64_t user_id, std::int64_t delta) {
  return db::run_sql(connection, kAddStorage, user_id, delta);
}

vmr::Result<std::int64_t> storage_used(db::Connection& connection, std::int64_t user_id) {
  vmr::Result<db::Statement> statement = db::prepare_bound(connection, kStorage, user_id);
  if (!statement) return statement.error();
  vmr::Result<bool> row = statement.value().step();
  if (!row) return row.error();
  // A user without a row counts as using 0 bytes.
  return row.value() ? statement.value().integer(0) : 0;
}

vmr::Result<std::set<std::pair<std::int64_t, std::string>>> recorded_files(db::Connection& connection) {
  vmr::Result<db::Statement> statement = connection.prepare(kAllFiles);
  if (!statement) return statement.error();
  // A set of pairs, so that one lookup answers whether a user's record names a given key.
  std::set<std::pair<std::int64_t, std::string>> files;
  for (;;) {
    vmr::Result<bool> row = statement.value().step();
    if (!row) return row.error();
    if (!row.value()) return files;
    files.emplace(statement.value().integer(0), statement.value().text(1));
  }
}

}  // namespace vmr::service::library
