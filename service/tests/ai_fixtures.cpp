/*
 * Draws given lines of text into a PDF held in memory through cairo, and splits an event-stream
 * body back into parsed JSON events, so tests can make papers and read answers without files.
 */
#include "ai_fixtures.h"

#include <cairo-pdf.h>
#include <cairo.h>

namespace vmr::service::testing {
namespace {

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string text_pdf(const std::vector<std::vector<std::string>>& pages) {
  std::string pdf;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_bytes, &pdf, 595, 842);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 11);
  for (const std::vector<std::string>& lines : pages) {
    double y = 80;
    for (const std::string& line : lines) {
      cairo_move_to(cr, 60, y);
      cairo_show_text(cr, line.c_str());
      // An empty line moves down 30 points instead of 15, so text after it sits 45 points below
      // the text before it.
      y += line.empty() ? 30 : 15;
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing pushes the remaining output through append_bytes into pdf, so it has to come before
  // the return.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return pdf;
}

std::vector<Event> events_of(const std::string& body) {
  std::vector<Event> events;
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = body.find("\n\n", start);
    if (end == std::string::npos) end = body.size();
    std::string frame = body.substr(start, end - start);
    if (frame.starts_with("data: ")) {
      nlohmann::json data = nlohmann::json::parse(frame.substr(6));
      events.push_back({data.value("type", ""), data});
    }
    // Skips the two newlines; after an unterminated last frame this passes size() and ends the
    // loop.
    start = end + 2;
  }
  return events;
}

}  // namespace vmr::service::testing
