// A reader's mark on one page of a paper: a highlight, underline, strike-through or note, anchored by
// rectangles in fractions of the page as the reader shows it (origin top-left), so that it fits the
// page at any zoom. Here are the record, its JSON form and the rules a new mark must meet; refusals
// are 400s with a Chinese detail that names the field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "http/problem.h"

namespace vmr::service::library {

inline constexpr const char* kAnnotationNotFound = "标注不存在";

// A page selection becomes one rectangle per line; a page rarely has more than a hundred lines.
inline constexpr std::size_t kMaxAnnotationRects = 1000;
inline constexpr std::size_t kMaxAnnotationTextCharacters = 10'000;
inline constexpr std::size_t kMaxAnnotationCommentCharacters = 10'000;

// The mark colours the reader offers ("#RRGGBB"), the notes' colour last.
inline constexpr std::string_view kAnnotationColors[] = {"#c1121f", "#FFD400", "#00C68D", "#0055DA",
                                                         "#2563EB"};

enum class AnnotationKind { highlight, underline, strikethrough, note };

// Fractions (0..1) of the page's width (x, w) and height (y, h), origin at the top-left corner.
struct PageRect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
};

struct Annotation {
  std::int64_t id = 0;
  std::int64_t paper_id = 0;
  std::int64_t page = 1;  // from 1
  AnnotationKind kind = AnnotationKind::highlight;
  std::string color;  // one of kAnnotationColors
  std::vector<PageRect> rects;
  std::string text;                    // the marked text; may be empty
  std::optional<std::string> comment;  // notes only, never blank
};

// "highlight", "underline", "strikethrough", "note".
std::string_view kind_name(AnnotationKind kind);
std::optional<AnnotationKind> parse_kind(std::string_view name);

// {"id", "paper_id", "page", "kind", "color", "rects": [{"x", "y", "w", "h"}, ...], "text", "comment"
// (null unless a note)}.
nlohmann::json to_json(const Annotation& annotation);

// The rectangles as stored: the JSON text of [{"x", "y", "w", "h"}, ...], and back. Reading fails on
// text that is not such a list.
std::string rects_text(const std::vector<PageRect>& rects);
vmr::Result<std::vector<PageRect>> parse_rects_text(std::string_view text);

// A new mark from a request body (its id and paper are left for the caller):
// - page: an integer from 1 (the upper bound is the paper's, checked by check_page);
// - kind: one of the four kinds; color: one of kAnnotationColors, in any letter case (kept in the
//   spelling of the list);
// - rects: 1 to kMaxAnnotationRects objects whose x, y, w, h are finite numbers in 0..1 with x + w and
//   y + h at most 1 (other members are dropped);
// - text: a string of at most kMaxAnnotationTextCharacters characters; absent or null is "";
// - comment: for a note, a string that is not blank, at most kMaxAnnotationCommentCharacters
//   characters, kept trimmed; for the other kinds absent, null or "".
http::Outcome<Annotation> read_new_annotation(const nlohmann::json& body);

// 400 unless `page` lies within 1..page_count. A page count of 0 (not known: the PDF was locked when
// it was read) bounds nothing.
http::Outcome<vmr::Ok> check_page(std::int64_t page, std::int64_t page_count);

}  // namespace vmr::service::library
