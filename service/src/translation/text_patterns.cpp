/*
 * Recognises captions, headings, front-matter lines, equation numbers and scripts from the text of
 * a line alone, with no layout information. Most tests run a regular expression that is compiled
 * on first use and kept; the script and symbol tests walk the UTF-8 text one code point at a time.
 * starts_block combines the caption, references and numbering tests, so a change to one of those
 * patterns also changes where blocks begin.
 */
#include "translation/text_patterns.h"

#include <array>
#include <cctype>
#include <regex>

#include "library/text.h"

namespace vmr::service::translation {
namespace {

using library::code_point_at;

// Covers the ideographs from Extension A through the unified block, and the compatibility
// ideographs. Kana, Hangul and Chinese punctuation such as "。" (U+3002) fall outside.
bool is_cjk(unsigned code) {
  return (code >= 0x3400 && code <= 0x9FFF) || (code >= 0xF900 && code <= 0xFAFF);
}

// Searches anywhere in the text; a pattern that must hold at the start or end carries its own
// anchor.
bool matches(const std::regex& pattern, std::string_view text) {
  return std::regex_search(text.begin(), text.end(), pattern);
}

}  // namespace

// The number must be followed by punctuation, a space or the end, so "Figure 2ab" is no caption,
// while "Figure 2 shows" is one.
std::optional<CaptionStart> caption_start(std::string_view text) {
  static const std::regex pattern(
      R"(^\s*((Figure|Fig\.|FIGURE|FIG\.|Table|TABLE|Scheme|Chart)\s*([0-9]+[A-Za-z]?|[IVXLC]+)|(图|表)\s*([0-9]+))\s*([:.：。|—-]|\s|$))");
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_search(text.begin(), text.end(), match, pattern)) return std::nullopt;
  CaptionStart start;
  // Groups 2 and 3 hold the English word and number, groups 4 and 5 the Chinese ones; one pair
  // matches at a time.
  const std::string word = match[2].matched ? match[2].str() : match[4].str();
  const std::string number = match[3].matched ? match[3].str() : match[5].str();
  start.table = word == "Table" || word == "TABLE" || word == "表";
  std::string name = word;
  // Spelling variants share one label: "FIG. 2" and "Fig. 2" both give "Figure 2".
  if (word == "Fig." || word == "FIG." || word == "FIGURE") name = "Figure";
  if (word == "TABLE") name = "Table";
  start.label = name + (word == "图" || word == "表" ? " " : " ") + number;
  return start;
}

int heading_number_depth(std::string_view text) {
  static const std::regex arabic(R"(^\s*([0-9]{1,2}(\.[0-9]{1,2}){0,3})\.?\s+([A-Z]|[^\x00-\x7F]))");
  static const std::regex roman(R"(^\s*([IVX]{1,5})\.\s+[A-Z])");
  static const std::regex lettered(R"(^\s*([A-H])\.\s+[A-Z][a-z])");
  // The limit is in bytes, so about 40 Chinese characters reach it.
  if (text.size() > 120) return 0;
  std::match_results<std::string_view::const_iterator> match;
  if (std::regex_search(text.begin(), text.end(), match, arabic)) {
    const std::string number = match[1].str();
    // Depth is one more than the dots inside the number: "2.1. Data" captures "2.1" and gives 2,
    // as the closing dot lies outside the group.
    return 1 + static_cast<int>(std::count(number.begin(), number.end(), '.'));
  }
  if (matches(roman, text)) return 1;
  // The letters I, V and X are not in the A to H range, so "I. Introduction" cannot be taken for a
  // lettered heading.
  if (matches(lettered, text)) return 2;
  return 0;
}

// Anchored at both ends, so a sentence that merely begins with "References" does not match.
bool is_references_heading(std::string_view text) {
  static const std::regex pattern(
      R"(^\s*(([0-9]{1,2}|[IVX]{1,5})\.?\s+)?(References|REFERENCES|Bibliography|BIBLIOGRAPHY|Works Cited|Literature Cited|Reference|参考文献)\s*$)");
  return matches(pattern, text);
}

bool is_keywords(std::string_view text) {
  // The separator is optional, so a bare "Keywords" heading matches too.
  static const std::regex pattern(
      R"(^\s*(Keywords|KEYWORDS|Key words|Index Terms|关键词|关键字)\s*[:：—\-.]?)");
  return matches(pattern, text);
}

bool starts_abstract(std::string_view text) {
  static const std::regex pattern(R"(^\s*(Abstract|ABSTRACT|摘要|A B S T R A C T))");
  return matches(pattern, text);
}

std::string equation_number(std::string_view text) {
  // At most three digits may stand before the dot, so a closing year such as "(2023)" is not taken
  // for an equation number.
  static const std::regex pattern(R"(\(([0-9]{1,3}(\.[0-9]{1,3})?[a-z]?)\)\s*$)");
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_search(text.begin(), text.end(), match, pattern)) return {};
  return "(" + match[1].str() + ")";
}

bool has_math(std::string_view text) {
  static const std::array<std::string_view, 16> symbols = {"=", "≤", "≥", "∑", "∫", "∂", "√", "±",
                                                           "×", "÷", "→", "∈", "∀", "∃", "^", "_"};
  for (std::string_view symbol : symbols) {
    if (text.find(symbol) != std::string_view::npos) return true;
  }
  for (std::size_t at = 0; at < text.size();) {
    auto [code, length] = code_point_at(text, at);
    // From capital alpha to small omega.
    if (code >= 0x0391 && code <= 0x03C9) return true;
    at += length;
  }
  return false;
}

bool looks_like_metadata(std::string_view text) {
  // Unanchored and case-sensitive: "Journal" counts anywhere in the text, "journal" does not.
  static const std::regex pattern(
      R"((@|University|Universit|Department|Dept\.|Institute|Laboratory|College|School of|Received|Accepted|Published|Copyright|©|doi:|DOI|https?://|Journal|Vol\.|Volume|ISSN|Proceedings|Corresponding|E-mail|Email|大学|学院|研究所|收稿|通讯作者))");
  return matches(pattern, text);
}

bool starts_block(std::string_view text) {
  return caption_start(text).has_value() || is_references_heading(text) ||
         (heading_number_depth(text) > 0 && text.size() < 80);
}

std::string page_note(std::string_view text, int page) {
  std::string out(text);
  // Replaces the first "{n}" only; text without one comes back unchanged.
  if (std::size_t at = out.find("{n}"); at != std::string::npos) out.replace(at, 3, std::to_string(page));
  return out;
}

bool starts_with_cjk(std::string_view text) { return !text.empty() && is_cjk(code_point_at(text, 0).first); }

bool ends_with_cjk(std::string_view text) {
  std::size_t at = text.size();
  while (at > 0 && (static_cast<unsigned char>(text[at - 1]) & 0xC0u) == 0x80u) --at;
  // True for empty text, or when there were only continuation bytes and so no lead byte to decode.
  if (at == 0) return false;
  return is_cjk(code_point_at(text, at - 1).first);
}

ScriptCounts count_scripts(std::string_view text) {
  ScriptCounts counts;
  for (std::size_t at = 0; at < text.size();) {
    auto [code, length] = code_point_at(text, at);
    if (is_cjk(code)) ++counts.cjk;
    // The ASCII test comes first because isalpha is undefined for values beyond unsigned char;
    // accented letters are not counted.
    if (code < 0x80 && std::isalpha(static_cast<int>(code))) ++counts.latin;
    at += length;
  }
  return counts;
}

}  // namespace vmr::service::translation
