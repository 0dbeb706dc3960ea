// The metadata a rename uses for one paper: what was read from its PDF at upload, checked against
// Crossref when asked and configured. A Crossref record is taken only when it is the same paper: by
// DOI when the titles agree (or the PDF gave no title), else by a title search whose best answer is
// close enough (kSameTitle). A lookup that fails keeps the PDF's metadata and says why in `source`;
// it never fails the rename.
#pragma once

#include "imports/crossref.h"
#include "library/paper.h"

namespace vmr::service::imports {

inline constexpr const char* kSourceCrossrefDoi = "Crossref（DOI）";
inline constexpr const char* kSourceCrossrefTitle = "Crossref（标题）";

// `paper` with its metadata fields replaced by the checked ones and `source` saying where they came
// from. `crossref` is null when no endpoint is configured.
library::Paper checked_metadata(library::Paper paper, bool use_crossref, const CrossrefClient* crossref);

}  // namespace vmr::service::imports
