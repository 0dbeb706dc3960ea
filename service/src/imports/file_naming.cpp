/*
 * Parses a naming pattern into fields and literals, then fills it with a paper's values to build a
 * PDF file name. parse_pattern() rejects bad input up front, so compose_file_name() can walk the
 * parts without checking literals again. Values come from metadata and are cleaned separately,
 * just before they are added. numbered_name() and name_key() help a caller find and resolve names
 * that clash.
 */
#include "imports/file_naming.h"

#include <algorithm>

#include "library/text.h"

namespace vmr::service::imports {
namespace {

using library::clean_line;
using library::code_points;
using library::first_code_points;

constexpr std::size_t kMaxLiteralCharacters = 20;

std::optional<NameField> field_named(std::string_view name) {
  if (name == "author") return NameField::author;
  if (name == "journal") return NameField::journal;
  if (name == "title") return NameField::title;
  if (name == "year") return NameField::year;
  return std::nullopt;
}

// Checks one run of text between fields. Separators are refused here, whereas in metadata values
// safe_part() replaces them, because a user can correct a pattern.
http::Outcome<vmr::Ok> check_literal(std::string_view text) {
  if (text.find_first_of("/\\") != std::string_view::npos)
    return http::bad_request("命名规则不能包含 / 或 \\");
  if (!library::is_clean(text) || library::has_invisible_format(text)) {
    return http::bad_request("命名规则不能包含控制字符或不可见字符");
  }
  if (code_points(text) > kMaxLiteralCharacters) return http::bad_request("命名规则中字段之间的文字过长");
  return vmr::Ok{};
}

const std::string& value_of(const NameValues& values, NameField field) {
  switch (field) {
    case NameField::author:
      return values.author;
    case NameField::journal:
      return values.journal;
    case NameField::title:
      return values.title;
    case NameField::year:
      return values.year;
  }
  return values.title;
}

// A value made fit for a file name: separators become "_", the rest as clean_line and without
// invisible formatting characters.
std::string safe_part(std::string_view value) {
  std::string text = library::without_invisible_format(clean_line(value));
  std::replace(text.begin(), text.end(), '/', '_');
  std::replace(text.begin(), text.end(), '\\', '_');
  return text;
}

bool is_cjk_only(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
}

}  // namespace

http::Outcome<NamingPattern> parse_pattern(std::string_view text) {
  // Valid UTF-8 is required first so that the byte-wise scan below is sound: a brace byte can then
  // never be part of a longer character.
  if (!library::is_valid_utf8(text) || code_points(text) > kMaxPatternCharacters) {
    return http::bad_request("命名规则过长或不是有效文本");
  }
  NamingPattern pattern;
  std::string literal;
  bool has_field = false;
  for (std::size_t at = 0; at < text.size();) {
    char c = text[at];
    // Field parsing jumps past its own closing brace, so one met here has no opening partner.
    if (c == '}') return http::bad_request("命名规则中的花括号不成对");
    if (c != '{') {
      literal += c;
      ++at;
      continue;
    }
    std::size_t close = text.find('}', at);
    std::size_t nested = text.find('{', at + 1);
    // A second "{" before the next "}" means the first was never closed, as in "{author{title}".
    if (close == std::string_view::npos || (nested != std::string_view::npos && nested < close)) {
      return http::bad_request("命名规则中的花括号不成对");
    }
    std::string_view name = text.substr(at + 1, close - at - 1);
    std::optional<NameField> field = field_named(name);
    if (!field) {
      // Echoes at most 20 characters of the unknown name, cleaned, to keep the message short and
      // on one line.
      return http::bad_request("命名规则含有未知字段：{" + clean_line(first_code_points(name, 20)) + "}");
    }
    if (!literal.empty()) {
      // A literal is checked once it is complete, when a field follows or the text ends, so the
      // length limit applies to each run and not to their sum. "{author}-{title}" yields author,
      // "-", title.
      if (http::Outcome<vmr::Ok> checked = check_literal(literal); !checked)
        return std::move(checked).problem();
      pattern.parts.emplace_back(NamingPattern::Literal{std::move(literal)});
      literal.clear();
    }
    pattern.parts.emplace_back(*field);
    has_field = true;
    at = close + 1;
  }
  if (!has_field) return http::bad_request("命名规则至少需要一个字段");
  if (!literal.empty()) {
    if (http::Outcome<vmr::Ok> checked = check_literal(literal); !checked)
      return std::move(checked).problem();
    pattern.parts.emplace_back(NamingPattern::Literal{std::move(literal)});
  }
  return pattern;
}

std::string family_name(std::string_view author) {
  std::string name = clean_line(author);
  if (std::size_t comma = name.find(','); comma != std::string::npos) {
    return std::string(library::trim(std::string_view(name).substr(0, comma)));
  }
  // Reached only without a comma. The check looks for ASCII bytes, so a single space or Latin
  // letter sends the name to the last-word rule below.
  if (is_cjk_only(name)) return std::string(first_code_points(name, 1));
  std::size_t space = name.rfind(' ');
  return space == std::string::npos ? name : name.substr(space + 1);
}

std::optional<std::string> compose_file_name(const NamingPattern& pattern, const NameValues& values) {
  std::string base;
  std::string pending;  // the literal just before the next field
  for (const auto& part : pattern.parts) {
    if (const auto* literal = std::get_if<NamingPattern::Literal>(&part)) {
      pending = literal->text;
      continue;
    }
    std::string value = safe_part(value_of(values, std::get<NameField>(part)));
    // A missing value adds nothing, and a later literal replaces the pending one, so separators do
    // not pile up: "{author}-{title}-{year}" with no title gives "Wang-2020".
    if (value.empty()) continue;
    // While the name is still empty the pending literal is discarded, so a missing author does not
    // leave a leading "-".
    if (!base.empty()) base += pending;
    pending.clear();
    base += value;
  }
  base = clean_line(base);
  // Cutting comes before stripping, because the cut itself may leave a space or dot at the end. It
  // counts code points, so no character is split.
  base = std::string(first_code_points(base, kMaxBaseCharacters));
  auto strip = [](char c) { return c == '.' || c == ' '; };
  while (!base.empty() && strip(base.back())) base.pop_back();
  std::size_t start = 0;
  while (start < base.size() && strip(base[start])) ++start;
  base.erase(0, start);
  // Also reached when the values held nothing but dots and spaces, not just when all were empty.
  if (base.empty()) return std::nullopt;
  return base + ".pdf";
}

std::string numbered_name(std::string_view name, int number) {
  std::string_view base = name;
  // The suffix is matched without regard to case but always written in lower case: "Wang.PDF" with
  // 2 becomes "Wang (2).pdf". A name without the suffix is kept whole.
  if (name_key(name).ends_with(".pdf")) base.remove_suffix(4);
  return std::string(base) + " (" + std::to_string(number) + ").pdf";
}

std::string name_key(std::string_view name) { return library::ascii_lower(name); }

}  // namespace vmr::service::imports
