/*
 * Decides what role each paragraph plays and turns the pages into a flat list of layout blocks.
 * classify() estimates the body font size and hands it to a Classifier, which walks the pages in
 * order and measures titles and headings against it. Blocks are collected in placed_ with their
 * page boxes, because a figure caption looks back at what was placed above it to find the figure's
 * area. Tables, figures and equations are rendered to images through the callback. Final ids are
 * given once it is settled which blocks remain.
 */
#include "translation/roles.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "translation/text_patterns.h"

namespace vmr::service::translation {
namespace {

constexpr double kTitleShare = 1.25;     // a title is this much larger than the body text
constexpr double kHeadingShare = 1.12;   // an unnumbered heading is this much larger
constexpr double kPageMargin = 24;       // points kept clear at a page's top and sides
constexpr double kRegionPadding = 3;     // points added around a rendered region
constexpr double kMinFigureHeight = 24;  // a figure region lower than this is no figure

// A block with the page area it covers, which the finished layout does not keep. Dropped entries
// stay in the vector, so indices into it remain valid.
struct Placed {
  LayoutBlock block;
  Box box;
  bool dropped = false;
};

// `prefix` followed by `number` (appended, not prepended: GCC 12 warns falsely on "x" + std::string).
std::string numbered(std::string_view prefix, std::size_t number) {
  std::string out(prefix);
  out += std::to_string(number);
  return out;
}

// The placeholder is filled with the page number through page_note().
const char* kTableWarning = "第 {n} 页的表格区域已按原排版保留，表内内容未翻译。";

// At least one line, and at least half of them, must have a blank wider than 1.5 times the font
// size, or 15 points at size 10. One such line of two is enough, one of three is not.
bool is_tabular(const Paragraph& paragraph) {
  int wide = 0;
  for (const Line& line : paragraph.lines)
    wide += line.widest_gap > std::max(paragraph.size, 6.0) * 1.5 ? 1 : 0;
  return wide * 2 >= static_cast<int>(paragraph.lines.size()) && wide > 0;
}

// Tells running text from short labels inside a drawing: text of 60 bytes or more, or a heading,
// ends the search for a figure's area.
bool body_like(const Placed& placed) {
  return placed.block.type == "heading" || placed.block.text.size() >= 60;
}

// The horizontal span of a paragraph's column.
std::pair<double, double> column_span(const Paragraph& paragraph, double page_width) {
  // On a page 600 wide the spans are 12 to 299 for the left column, 301 to 588 for the right and
  // 12 to 588 for full width.
  const double middle = page_width / 2;
  if (paragraph.column == 1) return {kPageMargin * 0.5, middle - 1};
  if (paragraph.column == 2) return {middle + 1, page_width - kPageMargin * 0.5};
  return {kPageMargin * 0.5, page_width - kPageMargin * 0.5};
}

// Boxes that merely touch the edge of the span do not count.
bool overlaps(const Box& box, std::pair<double, double> span) {
  return box.right() > span.first && box.x < span.second;
}

// Meant for one document and one call of run(), which moves the collected blocks and warnings out.
// The references state carries over from page to page.
class Classifier {
 public:
  Classifier(const RenderRegion& render, double body) : render_(render), body_(body) {}

  Layout run(const std::vector<PageParagraphs>& pages) {
    for (const PageParagraphs& page : pages) read_page(page);
    Layout layout;
    std::size_t number = 0;
    for (Placed& placed : placed_) {
      // Dropped text is already visible in a figure's image, so it gets neither a block nor a
      // number.
      if (placed.dropped) continue;
      layout.blocks.push_back(std::move(placed.block));
    }
    // Ids are given last, so that captions can name their figure's final id.
    std::map<std::string, std::string> final_ids;
    // If t1 was dropped, t0 and t2 become b1 and b2, and the map keeps both pairs for the
    // captions.
    for (LayoutBlock& block : layout.blocks) {
      std::string id = numbered("b", ++number);
      final_ids[block.id] = id;
      block.id = id;
    }
    for (LayoutBlock& block : layout.blocks) {
      if (!block.caption_for.empty()) {
        auto found = final_ids.find(block.caption_for);
        // A reference with no final id falls back to the caption's label.
        block.caption_for = found != final_ids.end() ? found->second : block.figure_label;
      }
    }
    layout.warnings = std::move(warnings_);
    layout.preserved_from_page = preserved_from_page_;
    return layout;
  }

 private:
  // The returned reference holds only until the next block is added, because placed_ may then move
  // its elements. The temporary id is the index in that vector.
  Placed& place(const Paragraph& paragraph, int page, std::string type, std::string role, bool translate) {
    Placed placed;
    placed.block.id = numbered("t", placed_.size());
    placed.block.type = std::move(type);
    placed.block.role = std::move(role);
    placed.block.text = paragraph.text;
    placed.block.page = page;
    placed.block.translate = translate;
    placed.box = paragraph.box;
    placed_.push_back(std::move(placed));
    return placed_.back();
  }

  // Renders first and places the block only on success, so a null result leaves placed_ unchanged.
  // The returned pointer is valid until the next block is added.
  Placed* place_region(int page, Box region, std::string role, const std::string& kind) {
    region = Box{region.x - kRegionPadding, region.y - kRegionPadding, region.width + 2 * kRegionPadding,
                 region.height + 2 * kRegionPadding};
    std::string name = numbered("p", static_cast<std::size_t>(page));
    name += "-" + kind;
    // One counter serves all pages and kinds, so names do not repeat: "p3-fig1.png" may be
    // followed by "p3-eq2.png". It also advances when rendering fails. The characters must stay
    // within what is_asset_name() accepts.
    name += std::to_string(++images_) + ".png";
    std::optional<Rendered> rendered = render_(page, region, name);
    if (!rendered) return nullptr;
    Placed placed;
    placed.block.id = numbered("t", placed_.size());
    placed.block.type = "figure";
    placed.block.role = std::move(role);
    placed.block.page = page;
    placed.block.translate = false;
    placed.block.asset = name;
    placed.block.width = rendered->width;
    placed.block.height = rendered->height;
    placed.box = region;
    placed_.push_back(std::move(placed));
    return &placed_.back();
  }

  // The order of the tests decides the role, since the first match wins. References come first
  // because everything after their heading is kept in the original.
  void read_page(const PageParagraphs& page) {
    const std::vector<Paragraph>& paragraphs = page.paragraphs;
    std::optional<std::size_t> title;
    if (page.page == 1) title = find_title(page);
    // Author lines are expected only on page 1 and only if a title was found there.
    bool front_matter = title.has_value();
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
      const Paragraph& paragraph = paragraphs[i];
      if (in_references_) {
        place(paragraph, page.page, "text", "references", false);
        continue;
      }
      if (is_references_heading(paragraph.text)) {
        place(paragraph, page.page, "heading", "references", false).block.level = 1;
        // Not reset later, so the remaining paragraphs of this and all following pages become
        // references.
        in_references_ = true;
        preserved_from_page_ = page.page;
        continue;
      }
      if (title && i == *title) {
        place(paragraph, page.page, "heading", "article_title", true).block.level = 1;
        continue;
      }
      if (std::optional<CaptionStart> caption = caption_start(paragraph.text)) {
        // Moves i to the last paragraph used by the caption, so table rows already shown in the
        // image are not read again as text.
        i = place_caption(page, i, *caption);
        front_matter = false;
        continue;
      }
      if (is_keywords(paragraph.text)) {
        place(paragraph, page.page, "text", "keywords", true);
        front_matter = false;
        continue;
      }
      const int level = heading_level(paragraph);
      // A heading or the abstract ends the front matter before the check below, so it is not taken
      // for an author line.
      if (level > 0 || starts_abstract(paragraph.text)) front_matter = false;
      // Paragraphs above the title are not treated as authors and go on to the tests below.
      if (front_matter && title && i > *title) {
        const bool metadata = looks_like_metadata(paragraph.text);
        place(paragraph, page.page, "text", metadata ? "publication_metadata" : "authors", false);
        continue;
      }
      if (level > 0) {
        place(paragraph, page.page, "heading", "heading", true).block.level = level;
        continue;
      }
      // If the formula is not recognised or cannot be rendered, the paragraph is kept as ordinary
      // body text.
      if (place_equation(page, paragraph)) continue;
      place(paragraph, page.page, "text", "body", true);
    }
  }

  // Looks for the largest text in the upper half of the page. With a body size of 10 it must reach
  // 12.5, and a later paragraph wins only if it is more than 0.1 larger, so the first of equals is
  // kept.
  std::optional<std::size_t> find_title(const PageParagraphs& page) const {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < page.paragraphs.size(); ++i) {
      const Paragraph& paragraph = page.paragraphs[i];
      if (paragraph.box.y > page.height / 2 || paragraph.size < body_ * kTitleShare) continue;
      if (paragraph.text.size() < 8 || is_references_heading(paragraph.text)) continue;
      if (!best || paragraph.size > page.paragraphs[*best].size + 0.1) best = i;
    }
    return best;
  }

  // Returns 0 for no heading. Long paragraphs and those that end like a sentence are ruled out
  // before size or weight is considered.
  int heading_level(const Paragraph& paragraph) const {
    if (paragraph.lines.size() > 3 || paragraph.text.size() > 160) return 0;
    const bool ends_sentence =
        !paragraph.text.empty() && paragraph.text.back() == '.' && paragraph.text.size() > 40;
    if (ends_sentence) return 0;
    const int depth = heading_number_depth(paragraph.text);
    const bool larger = paragraph.size >= body_ * kHeadingShare;
    // A number alone is not enough: the text must also be larger, bold or a single line, and not
    // clearly smaller than the body. With a body size of 10, it needs at least 9.4.
    if (depth > 0 && (larger || paragraph.bold || paragraph.lines.size() == 1) &&
        paragraph.size >= body_ - 0.6)
      return depth;
    // With a body size of 10, unnumbered text gets level 2 from 11.2 and level 1 from 14. Short
    // bold lines of ordinary size get level 3.
    if (larger) return paragraph.size >= body_ * 1.4 ? 1 : 2;
    if (paragraph.bold && paragraph.lines.size() == 1 && paragraph.text.size() < 60) return 3;
    return 0;
  }

  // Needs both a number and mathematical content in at most two lines. Returns false without
  // placing anything, so the caller can still use the paragraph as text.
  bool place_equation(const PageParagraphs& page, const Paragraph& paragraph) {
    if (paragraph.lines.size() > 2) return false;
    const std::string label = equation_number(paragraph.text);
    if (label.empty() || !has_math(paragraph.text)) return false;
    // The image shows the formula; its number is shown apart.
    Box formula = paragraph.box;
    // Cuts the last word off a one-line formula. If it starts at 100 and the word before the
    // number ends at 400, the image is 300 points wide. A formula on two lines keeps its full box.
    if (const Line& line = paragraph.lines.back();
        paragraph.lines.size() == 1 && line.before_last_word > formula.x) {
      formula.width = line.before_last_word - formula.x;
    }
    Placed* placed = place_region(page.page, formula, "equation", "eq");
    if (placed == nullptr) return false;
    placed->block.text = paragraph.text;
    placed->block.equation_label = label;
    // The width relative to the body text, without padding: 300 points at size 10 give 30. The
    // floor of 4 avoids dividing by zero, and the result stays between 1 and 40.
    placed->block.width_em = std::clamp(formula.width / std::max(body_, 4.0), 1.0, 40.0);
    return true;
  }

  // The caption at `index` and what it describes; the index of the last paragraph used.
  std::size_t place_caption(const PageParagraphs& page, std::size_t index, const CaptionStart& caption) {
    const Paragraph& paragraph = page.paragraphs[index];
    if (caption.table) {
      Box region{};
      std::size_t last = index;
      // A table is looked for below its caption: the run of tabular paragraphs that follows
      // directly in the same column.
      while (last + 1 < page.paragraphs.size() && page.paragraphs[last + 1].column == paragraph.column &&
             is_tabular(page.paragraphs[last + 1])) {
        ++last;
        // The first row replaces the empty region; joining with it would stretch the image to the
        // page's top left corner.
        region = last == index + 1 ? page.paragraphs[last].box : region.joined(page.paragraphs[last].box);
      }
      Placed& text = place(paragraph, page.page, "text", "caption", true);
      text.block.figure_label = caption.label;
      if (last == index) return index;
      // An index is kept because place_region() adds to placed_, which can invalidate the
      // reference text.
      const std::size_t caption_at = placed_.size() - 1;
      if (Placed* table = place_region(page.page, region, "table", "table")) {
        table->block.figure_label = caption.label;
        placed_[caption_at].block.caption_for = table->block.id;
        add_warning(page_note(kTableWarning, page.page));
        return last;
      }
      // The table could not be rendered, so its rows are left for read_page() to handle as
      // ordinary paragraphs.
      return index;
    }
    // A figure is looked for above its caption, between the nearest body text or figure in the
    // same span and the caption's top. Short texts met on the way are collected as possible labels
    // inside it.
    const auto span = column_span(paragraph, page.width);
    double top = kPageMargin;
    std::vector<std::size_t> inside;
    for (std::size_t i = placed_.size(); i-- > 0;) {
      Placed& earlier = placed_[i];
      // Blocks are stored in page order, so the first one from another page ends the search.
      if (earlier.block.page != page.page) break;
      if (earlier.dropped || !overlaps(earlier.box, span) || earlier.box.y >= paragraph.box.y) continue;
      if (body_like(earlier) || earlier.block.type == "figure") {
        top = earlier.box.bottom() + 1;
        break;
      }
      inside.push_back(i);
    }
    Placed* figure = nullptr;
    // With the top at 100 and the caption at 300, the height passed is 194. After 3 points of
    // padding on each side the image ends at 297, clear of the caption.
    if (paragraph.box.y - top >= kMinFigureHeight) {
      // Padding is added around a region: the figure's must stop short of its caption.
      figure = place_region(
          page.page,
          Box{span.first, top, span.second - span.first, paragraph.box.y - top - 2 * kRegionPadding},
          "figure", "fig");
    }
    if (figure != nullptr) {
      // Text inside the figure (axis labels, legends) is part of its image.
      for (std::size_t i : inside) placed_[i].dropped = true;
      figure->block.figure_label = caption.label;
    }
    Placed& text = place(paragraph, page.page, "text", "caption", true);
    text.block.figure_label = caption.label;
    // The figure was added just before the caption, so it is the second to last entry. The pointer
    // is only tested for null here, since adding the caption may have moved what it pointed to.
    if (figure != nullptr) text.block.caption_for = placed_[placed_.size() - 2].block.id;
    return index;
  }

  // The text depends only on the page, so two tables on one page give a single warning.
  void add_warning(const std::string& warning) {
    if (std::find(warnings_.begin(), warnings_.end(), warning) == warnings_.end())
      warnings_.push_back(warning);
  }

  // Held by reference, so the callback must outlive the classifier.
  const RenderRegion& render_;
  double body_;
  std::vector<Placed> placed_;
  std::vector<std::string> warnings_;
  std::optional<int> preserved_from_page_;
  bool in_references_ = false;
  std::size_t images_ = 0;
};

}  // namespace

// Takes the size that covers the most text, not the most paragraphs, so many short labels do not
// outweigh the body. Sizes are counted in half points: 9.9 is rounded to 20 halves and returned as
// 10.
double body_size(const std::vector<PageParagraphs>& pages) {
  std::map<long, std::size_t> characters;
  for (const PageParagraphs& page : pages) {
    for (const Paragraph& paragraph : page.paragraphs) {
      characters[std::lround(paragraph.size * 2)] += paragraph.text.size();
    }
  }
  // Without any paragraphs there is nothing to measure, and 10 keeps the later ratios usable.
  if (characters.empty()) return 10;
  // On a tie the smaller size wins, because the map is sorted and max_element returns the first
  // maximum.
  auto most = std::max_element(characters.begin(), characters.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; });
  return static_cast<double>(most->first) / 2;
}

Layout classify(const std::vector<PageParagraphs>& pages, const RenderRegion& render) {
  return Classifier(render, body_size(pages)).run(pages);
}

}  // namespace vmr::service::translation
