// The marks of each user on their papers: listing a paper's marks, adding one, deleting one. The
// rules live here and decide the HTTP status of every refusal; the API module only reads requests and
// writes answers.
//
// Every operation acts on the caller's own papers and marks only: another user's paper or mark is
// answered exactly like one that does not exist (404). A paper's marks are deleted with the paper.
// Thread-safe.
#pragma once

#include <cstdint>
#include <vector>

#include "common/clock.h"
#include "db/database.h"
#include "http/problem.h"
#include "library/annotation.h"

namespace vmr::service::library {

class Annotations {
 public:
  // Both references must outlive this object.
  Annotations(db::Database& database, const common::Clock& clock) : database_(database), clock_(clock) {}

  // The paper's marks by page, then id. 404 when the paper is not the user's.
  http::Outcome<std::vector<Annotation>> list(std::int64_t user_id, std::int64_t paper_id);

  // Adds a mark read by read_new_annotation to the paper and gives it with its id. 404 when the paper
  // is not the user's; 400 when the page lies beyond the paper's last page.
  http::Outcome<Annotation> create(std::int64_t user_id, std::int64_t paper_id, Annotation annotation);

  // 404 when the mark is not the user's.
  http::Outcome<vmr::Ok> remove(std::int64_t user_id, std::int64_t id);

 private:
  db::Database& database_;
  const common::Clock& clock_;
};

}  // namespace vmr::service::library
