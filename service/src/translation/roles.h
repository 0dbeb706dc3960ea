// The roles of a paper's paragraphs, page by page in reading order: the article title, authors and
// publication metadata of the front matter (kept in the original), headings with their level,
// keywords, captions tied to the figure or table they describe, display equations, and the reference
// list (kept in the original from its heading on). Figures, tables and equations are handed to
// `render`, which makes an image of their region.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "translation/layout.h"
#include "translation/layout_page.h"

namespace vmr::service::translation {

struct PageParagraphs {
  int page = 1;  // 1-based
  double width = 0;
  double height = 0;
  std::vector<Paragraph> paragraphs;
};

struct Rendered {
  int width = 0;  // pixels
  int height = 0;
};

// Renders `region` of `page` to the image `name`; empty when that failed.
using RenderRegion =
    std::function<std::optional<Rendered>(int page, const Box& region, const std::string& name)>;

// The blocks and notes of the pages; pages left out (rotated, without text) simply have no entry.
Layout classify(const std::vector<PageParagraphs>& pages, const RenderRegion& render);

// The most common font size of the body text, weighted by characters.
double body_size(const std::vector<PageParagraphs>& pages);

}  // namespace vmr::service::translation
