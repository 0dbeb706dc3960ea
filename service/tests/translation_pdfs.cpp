/*
 * Draws test PDFs with cairo in memory and returns their bytes as a string. The public functions
 * build a list of page callbacks and pass it to draw(), which runs them in order on one PDF
 * surface while cairo streams its output through append_bytes into the result. Callbacks place
 * text at fixed coordinates, so a changed line count or position in one block can run into the
 * next.
 */
#include "translation_pdfs.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <functional>
#include <vector>

namespace vmr::service::testing {
namespace {

constexpr double kWidth = 595;
constexpr double kHeight = 842;

// `closure` is the string in draw(). The length is passed on because PDF data may hold zero bytes.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// `y` is the baseline, not the top of the line. The text takes the current source colour.
void text(cairo_t* cr, double x, double y, double size, const std::string& line, bool bold = false) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, line.c_str());
}

// `count` lines of body text starting at (x, y), 12 points apart; the y after the last.
double body(cairo_t* cr, double x, double y, int count, const std::string& words) {
  // With y = 220 and count = 12 the baselines run from 220 to 352, and 364 is returned.
  for (int i = 0; i < count; ++i, y += 12) text(cr, x, y, 9, words + " " + std::to_string(i + 1));
  return y;
}

std::string draw(const std::vector<std::function<void(cairo_t*)>>& pages) {
  std::string pdf;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_bytes, &pdf, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  for (const auto& page : pages) {
    // Keeps a page's transformation from leaking: without it the page after the rotated one would
    // be sideways too.
    cairo_save(cr);
    page(cr);
    cairo_restore(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing writes the rest of the PDF through append_bytes, so it must come before `pdf` is
  // returned.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return pdf;
}

void figure_box(cairo_t* cr, double x, double y, double width, double height) {
  cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
  cairo_rectangle(cr, x, y, width, height);
  cairo_fill(cr);
  // Back to black, or the text drawn next would be blue.
  cairo_set_source_rgb(cr, 0, 0, 0);
}

}  // namespace

std::string layout_paper_pdf() {
  auto title_page = [](cairo_t* cr) {
    text(cr, 60, 80, 20, "Layout Analysis for Reading Papers", true);
    text(cr, 60, 110, 10, "Lin Wang, Maria Garcia");
    text(cr, 60, 124, 9, "Department of Physics, Example University, lin@example.org");
    text(cr, 60, 150, 9,
         "Abstract. We study how readers follow the layout of scientific papers in two columns.");
    text(cr, 60, 162, 9, "Keywords: layout, reading order, translation");
    text(cr, 50, 200, 11, "1 Introduction", true);
    body(cr, 50, 220, 12, "The left column starts the story");
    text(cr, 310, 200, 11, "2.1 Data sets", true);
    body(cr, 310, 220, 12, "The right column goes on");
  };
  auto figure_page = [](cairo_t* cr) {
    figure_box(cr, 80, 80, 300, 180);
    text(cr, 60, 285, 9, "Figure 1: Accuracy of the readers on the test set.");
    body(cr, 60, 320, 3, "After the figure the body text goes on about the results we found");
    text(cr, 60, 364, 9, "E = m c^2 + α");
    text(cr, 520, 364, 9, "(1)");
    text(cr, 60, 380, 9, "Table 1: Accuracy by method.");
    // Row 0 is the header; row 2 reads "Method 2", "82.5", "6 s". The last baseline is 428, clear
    // of the paragraph at 470.
    for (int row = 0; row < 3; ++row) {
      const double y = 400 + row * 14;
      text(cr, 60, y, 9, row == 0 ? "Method" : "Method " + std::to_string(row));
      text(cr, 170, y, 9, row == 0 ? "Accuracy" : std::to_string(80 + row) + ".5");
      text(cr, 280, y, 9, row == 0 ? "Time" : std::to_string(row * 3) + " s");
    }
    body(cr, 60, 470, 3, "The table shows that the second method is the most accurate one overall");
    text(cr, 60, 540, 11, "References", true);
    text(cr, 60, 560, 9, "[1] A. Author. A study of reading. Journal of Reading, 2020.");
    text(cr, 60, 580, 9, "[2] B. Author. Columns and their order. Proc. of Layout, 2019.");
  };
  auto rotated_page = [](cairo_t* cr) {
    cairo_translate(cr, 100, 100);
    cairo_rotate(cr, M_PI / 2);
    for (int i = 0; i < 5; ++i)
      text(cr, 0, i * 14.0, 9, "This page is printed sideways line " + std::to_string(i));
  };
  auto last_page = [](cairo_t* cr) { text(cr, 60, 80, 9, "[3] C. Author. Pages turned around. 2018."); };
  return draw({title_page, figure_page, rotated_page, last_page});
}

std::string long_paper_pdf(int pages) {
  std::vector<std::function<void(cairo_t*)>> drawn;
  for (int page = 1; page <= pages; ++page) {
    // `page` is captured by value because the callbacks run in draw(), after the loop has ended.
    drawn.emplace_back([page](cairo_t* cr) {
      text(cr, 50, 60, 11, std::to_string(page) + " Section on page " + std::to_string(page), true);
      body(cr, 50, 80, 28, "Left column words of");
      figure_box(cr, 310, 60, 230, 120);
      text(cr, 310, 200, 9, "Figure " + std::to_string(page) + ": A figure of this page.");
      body(cr, 310, 230, 24, "Right column words of");
    });
  }
  return draw(drawn);
}

}  // namespace vmr::service::testing
