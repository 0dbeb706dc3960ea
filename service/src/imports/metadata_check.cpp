/*
 * Decides which metadata a paper carries into a rename: its own, or that of a Crossref record
 * judged to be the same work. The DOI lookup comes first; if it gives no agreeing record, a title
 * search follows and its first close enough record wins. When a requested check brings nothing,
 * the local values stay and the reason is appended to `source`.
 */
#include "imports/metadata_check.h"

#include "library/papers.h"

namespace vmr::service::imports {
namespace {

std::string local_source(const library::Paper& paper) {
  return paper.source.value_or(library::kSourcePdfMetadata);
}

// A field the record leaves empty keeps the paper's own value, so a sparse record does not erase
// what the PDF gave.
library::Paper with_work(library::Paper paper, const CrossrefWork& work, const char* source) {
  if (!work.title.empty()) paper.title = work.title;
  if (!work.authors.empty()) paper.authors = work.authors;
  if (!work.journal.empty()) paper.journal = work.journal;
  if (work.year) paper.year = work.year;
  if (!work.doi.empty()) paper.doi = work.doi;
  paper.source = source;
  return paper;
}

bool agrees(const library::Paper& paper, const CrossrefWork& work) {
  if (!paper.title || paper.title->empty()) return true;
  return title_similarity(*paper.title, work.title) >= kSameTitle;
}

}  // namespace

library::Paper checked_metadata(library::Paper paper, bool use_crossref, const CrossrefClient* crossref) {
  if (!use_crossref) {
    paper.source = local_source(paper);
    return paper;
  }
  if (crossref == nullptr) {
    paper.source = local_source(paper) + "（未配置 Crossref，未校正）";
    return paper;
  }
  std::optional<std::string> failure;
  if (paper.doi) {
    vmr::Result<std::optional<CrossrefWork>> found = crossref->by_doi(*paper.doi);
    if (!found) {
      // An error here does not end the check: the title search still runs, and if that finds no
      // match without failing itself, this message is the one reported in `source`.
      failure = found.error().message;
    } else if (found.value() && agrees(paper, *found.value())) {
      return with_work(std::move(paper), *found.value(), kSourceCrossrefDoi);
    }
  }
  if (paper.title && !paper.title->empty()) {
    vmr::Result<std::vector<CrossrefWork>> found = crossref->by_title(*paper.title);
    if (!found) {
      failure = found.error().message;
    } else {
      for (const CrossrefWork& work : found.value()) {
        if (title_similarity(*paper.title, work.title) >= kSameTitle) {
          return with_work(std::move(paper), work, kSourceCrossrefTitle);
        }
      }
    }
  }
  paper.source = local_source(paper) + (failure ? "（" + *failure + "，已保留本地识别结果）"
                                                : std::string("（Crossref 未找到匹配记录）"));
  return paper;
}

}  // namespace vmr::service::imports
