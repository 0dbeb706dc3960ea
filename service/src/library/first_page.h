// Reading a paper's heading from the layout of its first page, for PDFs whose Info dictionary says
// nothing useful: the title is the largest type in the upper part of the page, the authors the line
// below it, the journal a line that names one ("Journal of …", "Proceedings of …", "…学报").
// Pure functions over lines already read from the page, so that the rules are tested without PDFs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vmr::service::library {

// One line of the first page: its text, the size of its type in points and the distance of its top
// from the top of the page, in points.
struct PageLine {
  std::string text;
  double font_size = 0;
  double top = 0;
};

struct PageHeading {
  std::optional<std::string> title;
  std::vector<std::string> authors;
  std::optional<std::string> journal;
};

// `lines` in reading order; `page_height` in points. The title is taken only when its type is
// clearly larger than the body text (so a page of uniform type gives none) and it lies in the upper
// 60 % of the page; consecutive lines of that size make one title.
PageHeading first_page_heading(const std::vector<PageLine>& lines, double page_height);

}  // namespace vmr::service::library
