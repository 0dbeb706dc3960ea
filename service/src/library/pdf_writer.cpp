/*
 * Lays a SamplePaper out on A4 pages with cairo and streams the PDF bytes to a sink.
 * write_sample_paper sets up the surface and its metadata; the front matter and the body then draw
 * through one Page, which tracks the vertical position, font size and page number. Once the last
 * page is full, Page refuses further text, and finish_document emits the pages still missing so
 * that the count matches.
 */
#include "library/pdf_writer.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <memory>

namespace vmr::service::library {
namespace {

constexpr double kPageWidth = 595.0;  // A4 in points
constexpr double kPageHeight = 842.0;
constexpr double kMargin = 72.0;
constexpr double kBodySize = 11.0;
constexpr double kLineGap = 1.45;
constexpr int kMaxPages = 50;
constexpr const char* kFont = "DejaVu Serif";

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// Carries the sink through cairo's C callback. The flag records a refusal, so that it can be told
// from cairo's own errors.
struct SinkState {
  const PdfSink* sink;
  bool failed = false;
};

cairo_status_t write_to_sink(void* closure, const unsigned char* data, unsigned int length) {
  auto* state = static_cast<SinkState*>(closure);
  if (!(*state->sink)(std::string_view(reinterpret_cast<const char*>(data), length))) {
    state->failed = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : std::string(separator)) + part;
  return out;
}

// Lays text out top to bottom, wrapping words and starting new pages; stops at the last page.
class Page {
 public:
  Page(cairo_t* context, int last_page) : context_(context), last_page_(last_page) {}

  int number() const { return number_; }
  bool full() const { return number_ == last_page_ && y_ > kPageHeight - kMargin - 60; }

  // Keeps size_ in step with cairo's font size, because line spacing and page breaks are computed
  // from size_.
  void font(double size, bool bold) {
    size_ = size;
    cairo_select_font_face(context_, kFont, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(context_, size);
  }

  // Writes `text` as a wrapped paragraph, centred when asked. False once the last page is full.
  bool paragraph(const std::string& text, bool centred = false) {
    std::string line;
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
      std::string word = text.substr(start, end - start);
      start = end + 1;
      std::string wider = line.empty() ? word : line + " " + word;
      // The column is 595 - 144 = 451 points wide. An empty line accepts any word, so a word wider
      // than that gets a line of its own and runs past the margin.
      if (!line.empty() && width(wider) > kPageWidth - 2 * kMargin) {
        if (!write_line(line, centred)) return false;
        line = word;
      } else {
        line = wider;
      }
    }
    if (!line.empty() && !write_line(line, centred)) return false;
    // The gap is added even for an empty text, which draws no line.
    y_ += size_ * 0.8;
    return true;
  }

  // Ends the current page (with its number) and starts the next one.
  bool next_page() {
    // The last page is left unfinished here, so that finish_document numbers and emits it exactly
    // once.
    if (number_ == last_page_) return false;
    finish_page();
    ++number_;
    y_ = kMargin;
    return true;
  }

  // Numbers the current page and moves on to any blank pages still owed.
  void finish_document() {
    finish_page();
    // With 3 pages and text that ends on page 1, this emits pages 2 and 3 with just their numbers.
    while (number_ < last_page_) {
      ++number_;
      finish_page();
    }
  }

 private:
  double width(const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(context_, text.c_str(), &extents);
    return extents.x_advance;
  }

  bool write_line(const std::string& text, bool centred) {
    if (y_ + size_ > kPageHeight - kMargin && !next_page()) return false;
    double x = centred ? (kPageWidth - width(text)) / 2 : kMargin;
    // cairo places text by its baseline, so y_ moves down by the font size before drawing and by
    // the rest of the spacing after it. At 11 points a line takes 11 + 4.95 = 15.95.
    y_ += size_;
    cairo_move_to(context_, x, y_);
    cairo_show_text(context_, text.c_str());
    y_ += size_ * (kLineGap - 1);
    return true;
  }

  void finish_page() {
    // A page can end in the middle of a paragraph, so the font in use must come back after the
    // 9-point page number.
    cairo_save(context_);
    cairo_select_font_face(context_, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(context_, 9);
    std::string label = std::to_string(number_);
    cairo_move_to(context_, (kPageWidth - width(label)) / 2, kPageHeight - kMargin / 2);
    cairo_show_text(context_, label.c_str());
    cairo_restore(context_);
    cairo_show_page(context_);
  }

  cairo_t* context_;
  int last_page_;
  int number_ = 1;
  double y_ = kMargin;
  double size_ = kBodySize;
};

// The results of paragraph are ignored: when the last page fills up, the rest of the front matter
// is dropped, and write_body then finds the page full.
void write_front_matter(Page& page, const SamplePaper& paper) {
  page.font(18, true);
  page.paragraph(paper.title, true);
  page.font(12, false);
  page.paragraph(join(paper.authors, ", "), true);
  if (!paper.doi.empty()) {
    page.font(10, false);
    page.paragraph("DOI: " + paper.doi, true);
  }
  page.font(10, false);
  page.paragraph("Published 1 March " + std::to_string(paper.year), true);
  page.font(12, true);
  page.paragraph("Abstract");
  page.font(kBodySize, false);
  page.paragraph(paper.abstract);
}

// Sections follow the usual order; longer papers get longer sections rather than more of them.
void write_body(Page& page, const SamplePaper& paper) {
  // Also keeps the modulo below from dividing by zero.
  if (paper.paragraphs.empty()) return;
  static constexpr const char* kHeadings[] = {"Introduction", "Related Work", "Method",
                                              "Experiments",  "Results",      "Discussion"};
  constexpr std::size_t kHeadingCount = std::size(kHeadings);
  // 3 pages give 2 paragraphs a section, 10 pages give 6.
  const std::size_t per_section = static_cast<std::size_t>(std::max(2, paper.pages / 2 + 1));
  // Each heading moves y_ down, so the loop ends even when the paragraphs are blank. Headings
  // start over after the sixth: "7. Introduction".
  for (std::size_t section = 0; !page.full(); ++section) {
    std::string heading = std::to_string(section + 1) + ". " + kHeadings[section % kHeadingCount];
    page.font(12, true);
    if (!page.paragraph(heading)) return;
    page.font(kBodySize, false);
    for (std::size_t i = 0; i < per_section; ++i) {
      // Each section starts one text later than the one before: with 4 texts and 2 a section, the
      // first uses 0 and 1, the second 1 and 2.
      if (!page.paragraph(paper.paragraphs[(section + i) % paper.paragraphs.size()])) return;
    }
  }
}

}  // namespace

vmr::Status write_sample_paper(const SamplePaper& paper, const PdfSink& sink) {
  if (paper.pages < 1 || paper.pages > kMaxPages) return vmr::Error{"a sample paper has 1 to 50 pages"};
  // Declared before the surface so that it outlives it: destroying an unfinished surface, as on an
  // early return, can still call write_to_sink.
  SinkState state{&sink};
  Surface surface(cairo_pdf_surface_create_for_stream(write_to_sink, &state, kPageWidth, kPageHeight));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return vmr::Error{"cairo cannot create a PDF"};
  std::string date = std::to_string(paper.year) + "-03-01T09:00:00";
  std::string authors = join(paper.authors, "; ");
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, paper.title.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR, authors.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, date.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Vellumora");
  {
    Context context(cairo_create(surface.get()));
    cairo_set_source_rgb(context.get(), 0, 0, 0);
    Page page(context.get(), paper.pages);
    write_front_matter(page, paper);
    write_body(page, paper);
    page.finish_document();
    if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) {
      return vmr::Error{std::string("drawing a PDF: ") + cairo_status_to_string(cairo_status(context.get()))};
    }
  }
  // Finishing writes out what cairo still holds, so the sink can refuse bytes as late as this;
  // both checks have to come after it.
  cairo_surface_finish(surface.get());
  if (state.failed) return vmr::Error{"writing a PDF failed"};
  if (cairo_status_t status = cairo_surface_status(surface.get()); status != CAIRO_STATUS_SUCCESS) {
    return vmr::Error{std::string("writing a PDF: ") + cairo_status_to_string(status)};
  }
  return vmr::Ok{};
}

}  // namespace vmr::service::library
