/*
 * Looks a paper up for its user, then opens its file and returns the record together with the
 * descriptor. The file is opened after the database call has returned, so a deletion can slip in
 * between; that case gives the same 404 as a paper that was not found, while other failures become
 * internal errors.
 */
#include "library/stored_pdf.h"

#include <fcntl.h>

#include <cerrno>

#include "core/errno_error.h"
#include "library/paper_store.h"
#include "library/papers.h"

namespace vmr::service::library {

http::Outcome<StoredPdf> open_stored_pdf(db::Database& database, const PaperFiles& files,
                                         std::int64_t user_id, std::int64_t paper_id) {
  http::Outcome<StoredPaper> stored =
      database.with_connection([&](db::Connection& connection) -> http::Outcome<StoredPaper> {
        vmr::Result<std::optional<StoredPaper>> found = find_paper(connection, user_id, paper_id);
        if (!found) return http::internal_error(found.error(), "looking up a paper");
        // An empty result is a lookup that worked but found no paper for this user, unlike the
        // database error above.
        if (!found.value()) return http::Problem{404, kPaperNotFound, {}, false};
        return std::move(*found.value());
      });
  if (!stored) return std::move(stored).problem();
  std::filesystem::path path = files.path_of(user_id, stored.value().file_key);
  vmr::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // The record was deleted (and its file after it) since it was read.
  if (!file.valid() && errno == ENOENT) return http::Problem{404, kPaperNotFound, {}, false};
  if (!file.valid())
    return http::internal_error(vmr::errno_error(errno, "opening " + path.string()), "reading a paper's PDF");
  return StoredPdf{std::move(stored.value().paper), std::move(file)};
}

}  // namespace vmr::service::library
