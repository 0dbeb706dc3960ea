// Opening the stored PDF of one of a user's papers, for reading it back out.
#pragma once

#include <cstdint>

#include "core/unique_fd.h"
#include "db/database.h"
#include "http/problem.h"
#include "library/paper.h"
#include "library/paper_files.h"

namespace vmr::service::library {

struct StoredPdf {
  Paper paper;
  // Open for reading. The bytes stay readable through it even when the paper is deleted meanwhile.
  vmr::UniqueFd file;
};

// The paper's record and its file. 404 when the paper is not the user's, or was deleted before its
// file could be opened.
http::Outcome<StoredPdf> open_stored_pdf(db::Database& database, const PaperFiles& files,
                                         std::int64_t user_id, std::int64_t paper_id);

}  // namespace vmr::service::library
