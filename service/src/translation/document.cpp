/*
 * Turns a PDF, read with poppler, into classified content and PNG images. Each page first goes
 * through read_page, which builds words into lines and paragraphs, or finds the page rotated or
 * without text and so leaves only a warning. classify() then receives the readable pages together
 * with a callback that renders a region of a page into image_dir. The document stays open until
 * then, because the callback loads its pages again.
 */
#include "translation/document.h"

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "translation/layout_page.h"
#include "translation/roles.h"
#include "translation/text_patterns.h"

namespace vmr::service::translation {
namespace {

// Regions are rendered at this resolution: sharp enough to read small print in a figure.
constexpr double kImageDpi = 144;
constexpr double kPointsPerInch = 72;
// A rendered image is never larger than this many pixels a side.
constexpr int kMaxImageSide = 4000;

constexpr const char* kRotatedWarning =
    "第 {n} 页采用旋转版式，无法可靠定位正文和图片；请将该页转正后重新生成。";
constexpr const char* kNoTextWarning =
    "第 {n} 页没有可提取文字，无法确认正文和参考文献边界；请先完成 OCR 后重新生成。";

// The weight is judged from the font's name alone, by case-sensitive substring, so "SemiBold"
// counts as well.
bool is_bold_font(const std::string& name) {
  return name.find("Bold") != std::string::npos || name.find("bold") != std::string::npos ||
         name.find("Black") != std::string::npos || name.find("Heavy") != std::string::npos;
}

// Page-number lines and lines made of nothing but blanks at the page's top or bottom edge.
bool is_running_line(const Line& line, double page_height) {
  // On a page 800 points high, the line must start above 48 or end below 752.
  const bool at_edge = line.box.y < page_height * 0.06 || line.box.bottom() > page_height * 0.94;
  if (!at_edge) return false;
  // "- 12 -" is dropped and "Page 12" stays. An empty text passes all_of and is dropped too.
  return std::all_of(line.text.begin(), line.text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == ' ' || c == '-'; });
}

// The image cut down to what is not white, with a small margin: a region found between text blocks
// holds its figure somewhere inside it. The image itself when it is blank or already tight.
poppler::image without_white_margins(const poppler::image& image) {
  // The scan below reads four bytes a pixel, which holds for these two formats. Any other image,
  // an invalid one included, goes back untouched, and the caller tests its validity.
  if (image.format() != poppler::image::format_argb32 && image.format() != poppler::image::format_rgb24)
    return image;
  const int width = image.width();
  const int height = image.height();
  const char* data = image.const_data();
  auto inked = [&](int x, int y) {
    const auto* pixel = reinterpret_cast<const unsigned char*>(data + y * image.bytes_per_row() + x * 4);
    // One channel below 245 is enough to count as ink; lighter, nearly white pixels are treated as
    // background.
    return pixel[0] < 245 || pixel[1] < 245 || pixel[2] < 245;
  };
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!inked(x, y)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  // `right` keeps its -1 only when no pixel was inked.
  if (right < 0) return image;
  constexpr int kMargin = 6;
  left = std::max(0, left - kMargin);
  top = std::max(0, top - kMargin);
  right = std::min(width - 1, right + kMargin);
  bottom = std::min(height - 1, bottom + kMargin);
  if (left == 0 && top == 0 && right == width - 1 && bottom == height - 1) return image;
  // Both edges are inclusive, hence the + 1: ink in columns 100 to 299 of a 600-pixel-wide image
  // grows to 94 to 305, which makes 212 columns.
  poppler::image cut(right - left + 1, bottom - top + 1, image.format());
  for (int y = top; y <= bottom; ++y) {
    // Copied row by row, since the narrower image has its own row stride.
    std::copy_n(data + y * image.bytes_per_row() + left * 4, (right - left + 1) * 4,
                cut.data() + (y - top) * cut.bytes_per_row());
  }
  return cut;
}

// What one page yielded. `paragraphs` is filled only for Kind::text; the other kinds are turned
// into warnings by analyze_document.
struct PageRead {
  enum class Kind { text, rotated, empty } kind = Kind::empty;
  PageParagraphs paragraphs;
};

PageRead read_page(const poppler::page& page, int number) {
  PageRead read;
  const poppler::rectf rect = page.page_rect(poppler::media_box);
  const poppler::page::orientation_enum orientation = page.orientation();
  // Orientation comes from the page's rotation setting, not from its width and height, so a page
  // that is merely wide is still read.
  if (orientation == poppler::page::landscape || orientation == poppler::page::seascape) {
    read.kind = PageRead::Kind::rotated;
    return read;
  }
  std::vector<poppler::text_box> boxes = page.text_list(poppler::page::text_list_include_font);
  std::vector<Word> words;
  std::size_t turned = 0;
  for (poppler::text_box& box : boxes) {
    const std::vector<char> utf8 = box.text().to_utf8();
    std::string text(utf8.begin(), utf8.end());
    if (text.empty()) continue;
    if (box.rotation() != 0) {
      ++turned;
      continue;
    }
    const poppler::rectf bbox = box.bbox();
    // Without font information the height of the box stands in for the font size, and the word
    // counts as not bold.
    words.push_back(Word{Box{bbox.x(), bbox.y(), bbox.width(), bbox.height()}, std::move(text),
                         box.has_font_info() ? box.get_font_size() : bbox.height(),
                         box.has_font_info() && is_bold_font(box.get_font_name()), box.has_space_after()});
  }
  // With 30 turned boxes and 20 upright words the page counts as rotated; with 5 turned ones,
  // those are just left out. Tested before the empty check, so a page holding only turned text is
  // reported as rotated and not as lacking text.
  if (turned > words.size()) {
    read.kind = PageRead::Kind::rotated;
    return read;
  }
  if (words.empty()) return read;
  std::vector<Line> lines = reading_order(make_lines(std::move(words), rect.width()), rect.width());
  // Removed before paragraphs are made, so that a page number cannot become part of one.
  std::erase_if(lines, [&](const Line& line) { return is_running_line(line, rect.height()); });
  read.kind = PageRead::Kind::text;
  read.paragraphs = PageParagraphs{number, rect.width(), rect.height(), make_paragraphs(lines)};
  return read;
}

}  // namespace

DocumentLayout analyze_document(const std::filesystem::path& file, const std::filesystem::path& image_dir) {
  DocumentLayout result;
  std::unique_ptr<poppler::document> document(poppler::document::load_from_file(file.string()));
  if (!document) return result;
  if (document->is_locked()) {
    result.state = DocumentLayout::State::locked;
    return result;
  }
  const int pages = document->pages();
  if (pages <= 0) return result;

  std::vector<PageParagraphs> read_pages;
  std::vector<std::string> warnings;
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<poppler::page> page(document->create_page(i));
    if (!page) continue;
    PageRead read = read_page(*page, i + 1);
    if (read.kind == PageRead::Kind::rotated) warnings.push_back(page_note(kRotatedWarning, i + 1));
    if (read.kind == PageRead::Kind::empty) warnings.push_back(page_note(kNoTextWarning, i + 1));
    if (read.kind == PageRead::Kind::text) read_pages.push_back(std::move(read.paragraphs));
  }

  poppler::page_renderer renderer;
  renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
  RenderRegion render = [&](int number, const Box& region,
                            const std::string& name) -> std::optional<Rendered> {
    // Page numbers here start at 1, poppler's indexes at 0.
    std::unique_ptr<poppler::page> page(document->create_page(number - 1));
    if (!page) return std::nullopt;
    // 144 / 72 gives two pixels per point, so a region 200 points wide is rendered 400 pixels
    // wide.
    const double scale = kImageDpi / kPointsPerInch;
    const int x = std::max(0, static_cast<int>(std::floor(region.x * scale)));
    const int y = std::max(0, static_cast<int>(std::floor(region.y * scale)));
    // The limit crops and does not scale: a region 2500 points wide would need 5000 pixels, and
    // only its left 4000 are rendered.
    const int width = std::min(kMaxImageSide, static_cast<int>(std::ceil(region.width * scale)));
    const int height = std::min(kMaxImageSide, static_cast<int>(std::ceil(region.height * scale)));
    if (width <= 0 || height <= 0) return std::nullopt;
    poppler::image image =
        without_white_margins(renderer.render_page(page.get(), kImageDpi, kImageDpi, x, y, width, height));
    if (!image.is_valid() || !image.save((image_dir / name).string(), "png")) return std::nullopt;
    // The size after trimming, which matches the saved file and may be smaller than the region
    // asked for.
    return Rendered{image.width(), image.height()};
  };
  result.layout = classify(read_pages, render);
  // The page count of the whole file, including pages that gave only a warning.
  result.layout.pages = pages;
  // Puts the warnings from reading the pages ahead of those classify() added.
  warnings.insert(warnings.end(), result.layout.warnings.begin(), result.layout.warnings.end());
  result.layout.warnings = std::move(warnings);
  result.state = DocumentLayout::State::read;
  return result;
}

}  // namespace vmr::service::translation
