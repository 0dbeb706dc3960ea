/*
 * Maps rows of the annotations table to Annotation values and back. Listing steps a bound query
 * and decodes each row by column position; inserting binds the same fields by parameter number,
 * with the kind as its name and the rectangles as JSON text. Failures come back as values and end
 * the operation at once. The new id and the number of deleted rows are read from the connection
 * right after the statement that set them.
 */
#include "library/annotation_store.h"

#include <sqlite3.h>

#include "db/query.h"

namespace vmr::service::library {
namespace {

// read_annotation fetches columns by position, 0 for id to 7 for comment, so a change of order
// here must be made there too. Sorting by id as well fixes the order of marks on one page.
constexpr std::string_view kList =
    "SELECT id, paper_id, page, kind, color, rects, text, comment FROM annotations "
    "WHERE user_id = ?1 AND paper_id = ?2 ORDER BY page, id";
constexpr std::string_view kInsert =
    "INSERT INTO annotations (user_id, paper_id, page, kind, color, rects, text, comment, created_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
constexpr std::string_view kDelete = "DELETE FROM annotations WHERE user_id = ?1 AND id = ?2";

vmr::Result<Annotation> read_annotation(const db::Statement& row) {
  Annotation annotation;
  annotation.id = row.integer(0);
  annotation.paper_id = row.integer(1);
  annotation.page = row.integer(2);
  std::optional<AnnotationKind> kind = parse_kind(row.text(3));
  // One undecodable row fails the whole listing, and the message names its id so that it can be
  // found.
  if (!kind) return vmr::Error{"annotation " + std::to_string(annotation.id) + " has an unknown kind"};
  annotation.kind = *kind;
  annotation.color = row.text(4);
  vmr::Result<std::vector<PageRect>> rects = parse_rects_text(row.text(5));
  if (!rects) return vmr::Error{"annotation " + std::to_string(annotation.id) + ": " + rects.error().message};
  annotation.rects = std::move(rects).value();
  annotation.text = row.text(6);
  // Keeps NULL apart from an empty string: NULL leaves the comment unset.
  if (!row.is_null(7)) annotation.comment = row.text(7);
  return annotation;
}

}  // namespace

vmr::Result<std::vector<Annotation>> list_paper_annotations(db::Connection& connection, std::int64_t user_id,
                                                            std::int64_t paper_id) {
  vmr::Result<db::Statement> statement = db::prepare_bound(connection, kList, user_id, paper_id);
  if (!statement) return statement.error();
  std::vector<Annotation> annotations;
  for (;;) {
    vmr::Result<bool> row = statement.value().step();
    if (!row) return row.error();
    // A false step means the rows have run out, which is the loop's only successful exit.
    if (!row.value()) return annotations;
    vmr::Result<Annotation> annotation = read_annotation(statement.value());
    if (!annotation) return annotation.error();
    annotations.push_back(std::move(annotation).value());
  }
}

vmr::Result<std::int64_t> insert_annotation(db::Connection& connection, std::int64_t user_id,
                                            const Annotation& annotation, std::int64_t now) {
  vmr::Result<db::Statement> statement = connection.prepare(kInsert);
  if (!statement) return statement.error();
  db::Statement& insert = statement.value();
  insert.bind(1, user_id)
      .bind(2, annotation.paper_id)
      .bind(3, annotation.page)
      .bind(4, kind_name(annotation.kind))
      .bind(5, annotation.color)
      .bind(6, rects_text(annotation.rects))
      .bind(7, annotation.text);
  if (annotation.comment) {
    insert.bind(8, *annotation.comment);
  } else {
    insert.bind(8, std::nullopt);
  }
  insert.bind(9, now);
  if (vmr::Status done = insert.run(); !done) return done.error();
  // This value belongs to the connection, so another insert on it must not come between run and
  // this call.
  return static_cast<std::int64_t>(sqlite3_last_insert_rowid(connection.handle()));
}

vmr::Result<bool> delete_annotation(db::Connection& connection, std::int64_t user_id, std::int64_t id) {
  if (vmr::Status deleted = db::run_sql(connection, kDelete, user_id, id); !deleted) return deleted.error();
  // A DELETE that matches nothing still succeeds, so the change count gives the answer: 1 is true,
  // 0 is false.
  return sqlite3_changes(connection.handle()) > 0;
}

}  // namespace vmr::service::library
