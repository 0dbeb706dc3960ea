// The export files of a list of the caller's papers: a ZIP of their PDFs under their file names, and
// their references as BibTeX or RIS. Papers of the list that no longer exist are left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "api/context.h"
#include "http/problem.h"
#include "http/reply.h"

namespace vmr::service::api {

enum class ExportFormat { zip, bib, ris };

std::optional<ExportFormat> export_format(std::string_view name);

// The file's name when the answer gives none: "renamed_papers.zip", "references.bib",
// "references.ris".
std::string_view default_export_name(ExportFormat format);

// The ZIP is written to an unlinked scratch file and sent from there, so that a hundred PDFs cost
// disk, not memory; names inside it are unique (letter case aside) by " (2)", " (3)", … .
http::Outcome<http::Reply> export_papers(const ApiContext& context, std::int64_t user_id,
                                         const std::vector<std::int64_t>& paper_ids, ExportFormat format);

}  // namespace vmr::service::api
