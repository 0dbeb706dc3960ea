/*
 * Runs each operation on marks against the database and turns its result into an HTTP outcome.
 * Listing and adding look the paper up under the user's id first and touch the marks only when it
 * is found, on the same connection and in the same transaction. Removing needs no such lookup, as
 * the delete itself is limited to the user. A failed statement becomes an internal error, and a
 * row that is not found becomes a 404.
 */
#include "library/annotations.h"

#include "db/transaction.h"
#include "library/annotation_store.h"
#include "library/in_transaction.h"
#include "library/paper_store.h"
#include "library/papers.h"

namespace vmr::service::library {
namespace {

// Gives the whole paper because create needs its page count; list only checks that it was found.
http::Outcome<Paper> owned_paper(db::Connection& connection, std::int64_t user_id, std::int64_t id) {
  vmr::Result<std::optional<StoredPaper>> paper = find_paper(connection, user_id, id);
  if (!paper) return http::internal_error(paper.error(), "looking up a paper");
  if (!paper.value()) return http::Problem{404, kPaperNotFound, {}, false};
  return std::move(paper.value()->paper);
}

}  // namespace

http::Outcome<std::vector<Annotation>> Annotations::list(std::int64_t user_id, std::int64_t paper_id) {
  return database_.with_connection([&](db::Connection& connection) -> http::Outcome<std::vector<Annotation>> {
    // Both queries below read one snapshot, so the paper cannot be deleted between them, which
    // would show an empty list in place of a 404. Deferred mode suits this because nothing is
    // written.
    vmr::Result<db::Transaction> reading =
        db::Transaction::begin(connection, db::Transaction::Mode::deferred);
    if (!reading) return http::internal_error(reading.error(), "listing annotations");
    if (http::Outcome<Paper> paper = owned_paper(connection, user_id, paper_id); !paper) {
      return std::move(paper).problem();
    }
    vmr::Result<std::vector<Annotation>> annotations = list_paper_annotations(connection, user_id, paper_id);
    if (!annotations) return http::internal_error(annotations.error(), "listing annotations");
    return std::move(annotations).value();
  });
}

http::Outcome<Annotation> Annotations::create(std::int64_t user_id, std::int64_t paper_id,
                                              Annotation annotation) {
  return in_transaction<Annotation>(
      database_, "adding an annotation", [&](db::Connection& connection) -> http::Outcome<Annotation> {
        http::Outcome<Paper> paper = owned_paper(connection, user_id, paper_id);
        if (!paper) return std::move(paper).problem();
        // The upper bound is known only once the paper is loaded, so it is checked here and not
        // while the body is read.
        if (http::Outcome<vmr::Ok> page = check_page(annotation.page, paper.value().page_count); !page) {
          return std::move(page).problem();
        }
        // Replaces whatever the argument held, so the mark goes to the paper that was just
        // checked.
        annotation.paper_id = paper_id;
        vmr::Result<std::int64_t> id =
            insert_annotation(connection, user_id, annotation, clock_.unix_seconds());
        if (!id) return http::internal_error(id.error(), "adding an annotation");
        annotation.id = id.value();
        // The mark is captured by reference and not local to the lambda, so without std::move the
        // return would copy it.
        return std::move(annotation);
      });
}

http::Outcome<vmr::Ok> Annotations::remove(std::int64_t user_id, std::int64_t id) {
  return in_transaction<vmr::Ok>(database_, "deleting an annotation",
                                 [&](db::Connection& connection) -> http::Outcome<vmr::Ok> {
                                   vmr::Result<bool> deleted = delete_annotation(connection, user_id, id);
                                   if (!deleted)
                                     return http::internal_error(deleted.error(), "deleting an annotation");
                                   if (!deleted.value())
                                     return http::Problem{404, kAnnotationNotFound, {}, false};
                                   return vmr::Ok{};
                                 });
}

}  // namespace vmr::service::library
