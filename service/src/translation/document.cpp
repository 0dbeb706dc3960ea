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

bool is_bold_font(const std::string& name) {
  return name.find("Bold") != std::string::npos || name.find("bold") != std::string::npos ||
         name.find("Black") != std::string::npos || name.find("Heavy") != std::string::npos;
}

// Page-number lines and lines made of nothing but blanks at the page's top or bottom edge.
bool is_running_line(const Line& line, double page_height) {
  const bool at_edge = line.box.y < page_height * 0.06 || line.box.bottom() > page_height * 0.94;
  if (!at_edge) return false;
  return std::all_of(line.text.begin(), line.text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == ' ' || c == '-'; });
}

struct PageRead {
  enum class Kind { text, rotated, empty } kind = Kind::empty;
  PageParagraphs paragraphs;
};

PageRead read_page(const poppler::page& page, int number) {
  PageRead read;
  const poppler::rectf rect = page.page_rect(poppler::media_box);
  const poppler::page::orientation_enum orientation = page.orientation();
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
    words.push_back(Word{Box{bbox.x(), bbox.y(), bbox.width(), bbox.height()}, std::move(text),
                         box.has_font_info() ? box.get_font_size() : bbox.height(),
                         box.has_font_info() && is_bold_font(box.get_font_name()), box.has_space_after()});
  }
  if (turned > words.size()) {
    read.kind = PageRead::Kind::rotated;
    return read;
  }
  if (words.empty()) return read;
  std::vector<Line> lines = reading_order(make_lines(std::move(words), rect.width()), rect.width());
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
    std::unique_ptr<poppler::page> page(document->create_page(number - 1));
    if (!page) return std::nullopt;
    const double scale = kImageDpi / kPointsPerInch;
    const int x = std::max(0, static_cast<int>(std::floor(region.x * scale)));
    const int y = std::max(0, static_cast<int>(std::floor(region.y * scale)));
    const int width = std::min(kMaxImageSide, static_cast<int>(std::ceil(region.width * scale)));
    const int height = std::min(kMaxImageSide, static_cast<int>(std::ceil(region.height * scale)));
    if (width <= 0 || height <= 0) return std::nullopt;
    poppler::image image = renderer.render_page(page.get(), kImageDpi, kImageDpi, x, y, width, height);
    if (!image.is_valid() || !image.save((image_dir / name).string(), "png")) return std::nullopt;
    return Rendered{image.width(), image.height()};
  };
  result.layout = classify(read_pages, render);
  result.layout.pages = pages;
  warnings.insert(warnings.end(), result.layout.warnings.begin(), result.layout.warnings.end());
  result.layout.warnings = std::move(warnings);
  result.state = DocumentLayout::State::read;
  return result;
}

}  // namespace vmr::service::translation
