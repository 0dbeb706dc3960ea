/*
 * Turns marks into JSON and back, with a strict and a lenient way in. A request body goes through
 * read_new_annotation, which calls one reader per field and returns the first refusal it meets.
 * Stored text goes through parse_rects_text and parse_kind, which check its shape but not its
 * ranges. Both directions share one table of kinds, so a kind has the same name in requests,
 * answers and stored rows. check_page stands apart because the page count belongs to the paper and
 * not to the body.
 */
#include "library/annotation.h"

#include <array>
#include <cmath>

#include "library/text.h"

namespace vmr::service::library {
namespace {

using nlohmann::json;

// Searched by value in kind_name and by name in parse_kind. The names also end up in stored rows,
// so renaming one makes parse_kind reject the rows that hold the old name. A new enumerator needs
// its own entry, or kind_name passes it off as a highlight.
constexpr std::array<std::pair<AnnotationKind, std::string_view>, 4> kKinds = {{
    {AnnotationKind::highlight, "highlight"},
    {AnnotationKind::underline, "underline"},
    {AnnotationKind::strikethrough, "strikethrough"},
    {AnnotationKind::note, "note"},
}};

// The client clamps to the page in floating point; a sum may come out a hair above 1.
constexpr double kEdgeTolerance = 1e-9;

// The parser keeps integers above INT64_MAX as unsigned, and get<std::int64_t> would wrap them:
// 9223372036854775808 would turn negative. A page sent as 3.0 is a float to the parser and is
// refused too.
bool is_integer(const json& value) {
  return value.is_number_integer() &&
         !(value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX));
}

http::Outcome<std::int64_t> read_page(const json& body) {
  // find gives end() on a value that is not an object, so a body such as [] is answered as a
  // missing page.
  auto it = body.find("page");
  if (it == body.end() || it->is_null()) return http::bad_request("缺少字段 page");
  if (!is_integer(*it)) return http::bad_request("字段 page 必须是整数页码");
  std::int64_t page = it->get<std::int64_t>();
  if (page < 1) return http::bad_request("字段 page 必须从 1 开始");
  return page;
}

http::Outcome<AnnotationKind> read_kind(const json& body) {
  auto it = body.find("kind");
  std::optional<AnnotationKind> kind;
  // An absent, non-string or unknown kind leaves the optional empty, so one refusal covers all
  // three cases.
  if (it != body.end() && it->is_string()) kind = parse_kind(it->get<std::string>());
  if (!kind) return http::bad_request("字段 kind 必须是 highlight、underline、strikethrough 或 note");
  return *kind;
}

http::Outcome<std::string> read_color(const json& body) {
  auto it = body.find("color");
  if (it != body.end() && it->is_string()) {
    std::string sent = ascii_lower(it->get<std::string>());
    for (std::string_view color : kAnnotationColors) {
      // Gives the list's spelling and not the client's: "#ffd400" comes back as "#FFD400".
      if (ascii_lower(color) == sent) return std::string(color);
    }
  }
  return http::bad_request("字段 color 必须是标注颜色之一：#c1121f、#FFD400、#00C68D、#0055DA 或 #2563EB");
}

// Member `name` of a rectangle: a finite number in 0..1.
std::optional<double> fraction(const json& rect, const char* name) {
  auto it = rect.find(name);
  if (it == rect.end() || !it->is_number()) return std::nullopt;
  double value = it->get<double>();
  // NaN passes both range comparisons, as each of them is false for it, so isfinite has to catch
  // it.
  if (!std::isfinite(value) || value < 0 || value > 1) return std::nullopt;
  return value;
}

http::Outcome<PageRect> read_rect(const json& value, std::size_t index) {
  std::string name = "rects[" + std::to_string(index) + "]";
  if (!value.is_object()) return http::bad_request(name + " 必须是含 x、y、w、h 的对象");
  std::optional<double> x = fraction(value, "x");
  std::optional<double> y = fraction(value, "y");
  std::optional<double> w = fraction(value, "w");
  std::optional<double> h = fraction(value, "h");
  if (!x || !y || !w || !h) return http::bad_request(name + " 的 x、y、w、h 必须是 0 到 1 之间的数");
  // Each number is within 0..1 here, but a sum can still leave the page: x = 0.7 with w = 0.4
  // gives 1.1 and is refused, while a rounding excess such as 1.0000000000000002 passes.
  if (*x + *w > 1 + kEdgeTolerance || *y + *h > 1 + kEdgeTolerance) {
    return http::bad_request(name + " 超出了页面范围");
  }
  return PageRect{*x, *y, *w, *h};
}

http::Outcome<std::vector<PageRect>> read_rects(const json& body) {
  auto it = body.find("rects");
  if (it == body.end() || !it->is_array() || it->empty()) {
    return http::bad_request("字段 rects 必须是非空的矩形数组");
  }
  // Checked before the loop, so an overlong list is refused without reading its rectangles.
  if (it->size() > kMaxAnnotationRects) {
    return http::bad_request("rects 最多包含 " + std::to_string(kMaxAnnotationRects) + " 个矩形");
  }
  std::vector<PageRect> rects;
  rects.reserve(it->size());
  for (std::size_t i = 0; i < it->size(); ++i) {
    http::Outcome<PageRect> rect = read_rect((*it)[i], i);
    if (!rect) return std::move(rect).problem();
    rects.push_back(rect.value());
  }
  return rects;
}

// String member `name`; absent and null give "".
http::Outcome<std::string> optional_string(const json& body, const char* name, std::size_t max_characters) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return std::string();
  if (!it->is_string()) return http::bad_request("字段 " + std::string(name) + " 必须是字符串");
  const std::string& value = it->get_ref<const std::string&>();
  // The limit counts code points and not bytes: a common Chinese character takes three bytes in
  // UTF-8 but counts once.
  if (code_points(value) > max_characters) {
    return http::bad_request("字段 " + std::string(name) + " 最多 " + std::to_string(max_characters) +
                             " 个字符");
  }
  return value;
}

http::Outcome<std::optional<std::string>> read_comment(const json& body, AnnotationKind kind) {
  http::Outcome<std::string> comment = optional_string(body, "comment", kMaxAnnotationCommentCharacters);
  if (!comment) return std::move(comment).problem();
  std::string_view trimmed = trim(comment.value());
  if (kind != AnnotationKind::note) {
    // Tests the untrimmed text, so even a single space is refused on a highlight; absent, null and
    // "" all become an empty optional.
    if (!comment.value().empty()) return http::bad_request("只有注释（note）可以带 comment");
    return std::optional<std::string>();
  }
  if (trimmed.empty()) return http::bad_request("注释内容不能为空");
  return std::optional<std::string>(std::string(trimmed));
}

}  // namespace

std::string_view kind_name(AnnotationKind kind) {
  for (const auto& [value, name] : kKinds) {
    if (value == kind) return name;
  }
  // Reached only by a value that has no entry in kKinds.
  return "highlight";
}

// The match is exact, so "Highlight" gives nullopt; read_kind turns that into a 400.
std::optional<AnnotationKind> parse_kind(std::string_view name) {
  for (const auto& [value, known] : kKinds) {
    if (known == name) return value;
  }
  return std::nullopt;
}

json to_json(const Annotation& annotation) {
  json rects = json::array();
  for (const PageRect& rect : annotation.rects) {
    // nlohmann::json reads a list of pairs that start with strings as an object, so this appends
    // one object per rectangle.
    rects.push_back({{"x", rect.x}, {"y", rect.y}, {"w", rect.w}, {"h", rect.h}});
  }
  // The comment key is present for every kind, because a default json() is null.
  return {{"id", annotation.id},       {"paper_id", annotation.paper_id},
          {"page", annotation.page},   {"kind", kind_name(annotation.kind)},
          {"color", annotation.color}, {"rects", std::move(rects)},
          {"text", annotation.text},   {"comment", annotation.comment ? json(*annotation.comment) : json()}};
}

std::string rects_text(const std::vector<PageRect>& rects) {
  // Starting from an array makes an empty list dump as "[]"; a default json would dump as "null",
  // which parse_rects_text refuses.
  json list = json::array();
  for (const PageRect& rect : rects)
    list.push_back({{"x", rect.x}, {"y", rect.y}, {"w", rect.w}, {"h", rect.h}});
  return list.dump();
}

vmr::Result<std::vector<PageRect>> parse_rects_text(std::string_view text) {
  // With exceptions turned off, malformed text gives a discarded value, which is not an array, so
  // bad syntax and a wrong type end in the same error.
  json list = json::parse(text, nullptr, false);
  if (!list.is_array()) return vmr::Error{"stored annotation rectangles are not a JSON list"};
  std::vector<PageRect> rects;
  for (const json& rect : list) {
    if (!rect.is_object()) return vmr::Error{"a stored annotation rectangle is not an object"};
    PageRect read;
    // Pairs each member name with the field it fills, so that one loop reads all four. Only the
    // type is checked; 0..1 is enforced by read_rect on request bodies.
    for (auto [name, field] : {std::pair{"x", &read.x}, {"y", &read.y}, {"w", &read.w}, {"h", &read.h}}) {
      auto it = rect.find(name);
      if (it == rect.end() || !it->is_number())
        return vmr::Error{"a stored annotation rectangle lacks a number"};
      *field = it->get<double>();
    }
    rects.push_back(read);
  }
  return rects;
}

http::Outcome<Annotation> read_new_annotation(const json& body) {
  Annotation annotation;
  http::Outcome<std::int64_t> page = read_page(body);
  if (!page) return std::move(page).problem();
  annotation.page = page.value();
  http::Outcome<AnnotationKind> kind = read_kind(body);
  if (!kind) return std::move(kind).problem();
  annotation.kind = kind.value();
  http::Outcome<std::string> color = read_color(body);
  if (!color) return std::move(color).problem();
  annotation.color = std::move(color).value();
  http::Outcome<std::vector<PageRect>> rects = read_rects(body);
  if (!rects) return std::move(rects).problem();
  annotation.rects = std::move(rects).value();
  http::Outcome<std::string> text = optional_string(body, "text", kMaxAnnotationTextCharacters);
  if (!text) return std::move(text).problem();
  annotation.text = std::move(text).value();
  // Comes after the kind, which decides whether a comment is required or refused.
  http::Outcome<std::optional<std::string>> comment = read_comment(body, annotation.kind);
  if (!comment) return std::move(comment).problem();
  annotation.comment = std::move(comment).value();
  return annotation;
}

http::Outcome<vmr::Ok> check_page(std::int64_t page, std::int64_t page_count) {
  // With 12 pages, 12 passes and 13 is refused; with a count of 0, page 500 passes.
  if (page < 1 || (page_count > 0 && page > page_count)) {
    return http::bad_request("页码必须在 1 到 " + std::to_string(page_count) + " 之间");
  }
  return vmr::Ok{};
}

}  // namespace vmr::service::library
