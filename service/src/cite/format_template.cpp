/*
 * Turns one pasted bibliography entry into a template by rewriting a single string in three
 * passes. Values known from the paper record go first, then parts with a recognisable form are
 * matched by regular expressions, and last the sentences still holding free text are named by
 * their order. Each pass relies on the placeholders the earlier ones left behind, so their order
 * matters. Text that no pass recognises stays in the template as written.
 */
#include "cite/format_template.h"

#include <algorithm>
#include <regex>
#include <vector>

namespace vmr::service::cite {
namespace {

std::string first_line(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    std::size_t from = line.find_first_not_of(" \t\r");
    if (from != std::string::npos) {
      std::size_t to = line.find_last_not_of(" \t\r");
      return line.substr(from, to - from + 1);
    }
    start = end + 1;
  }
  return "";
}

void replace_first(std::string& text, const std::string& value, const std::string& placeholder) {
  // A value of one byte would match almost anywhere in the entry, so it is ignored.
  if (value.size() < 2) return;
  std::size_t at = text.find(value);
  if (at != std::string::npos) text.replace(at, value.size(), placeholder);
}

std::string replace_regex(const std::string& text, const std::string& pattern, const std::string& with) {
  // Only the first match is replaced, and `with` may refer to groups as $1, $2 and so on.
  return std::regex_replace(text, std::regex(pattern), with, std::regex_constants::format_first_only);
}

// Replaces the record's own values: title, journal, and the run from the first to the last author.
std::string by_record(std::string text, const library::Paper& paper) {
  // The title and journal are replaced before the authors are looked up, so the offsets found
  // below are valid for the final text.
  if (paper.title) replace_first(text, *paper.title, "{标题}");
  if (paper.journal) replace_first(text, *paper.journal, "{期刊}");
  std::size_t first = std::string::npos;
  std::size_t last = 0;
  for (const std::string& author : paper.authors) {
    // Authors not written in the entry exactly as in the record are skipped; the run spans from
    // the earliest to the latest one found, together with the separators between them.
    std::size_t at = author.size() < 2 ? std::string::npos : text.find(author);
    if (at == std::string::npos) continue;
    first = std::min(first, at);
    last = std::max(last, at + author.size());
  }
  if (first != std::string::npos) {
    std::size_t end = last;
    // The tail must follow the last author found directly: "Li A, Wang B, et al. Title" becomes
    // "{作者}. Title", with the full stop left as a separator.
    const std::string et_al[] = {", et al", " et al", ", 等", "，等", " 等", "等"};
    for (const std::string& tail : et_al) {
      if (text.compare(end, tail.size(), tail) == 0) {
        end += tail.size();
        break;
      }
    }
    text.replace(first, end - first, "{作者}");
  }
  return text;
}

// Splits at ". " and "。" (the separators kept with the part before them).
std::vector<std::string> sentences(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A period inside a number or DOI has no blank after it and does not split. The blank itself
    // opens the next part, which is why the patterns in by_order allow leading white space.
    bool period = text[i] == '.' && (i + 1 == text.size() || text[i + 1] == ' ');
    bool full_stop = text.compare(i, 3, "。") == 0;
    if (!period && !full_stop) continue;
    std::size_t end = i + (full_stop ? 3 : 1);
    parts.push_back(text.substr(start, end - start));
    start = end;
    // The loop's own increment then lands on the first byte after the separator.
    i = end - 1;
  }
  if (start < text.size()) parts.push_back(text.substr(start));
  return parts;
}

bool has_placeholder(const std::string& part) { return part.find('{') != std::string::npos; }

// The free text left in a part, ignoring separators, blanks and placeholders.
bool has_free_text(const std::string& part) {
  std::string rest = std::regex_replace(part, std::regex(R"(\{[^}]*\}|\[[^\]]*\]|[\s.,:;()])"), "");
  return !rest.empty();
}

// Names the free parts by their order: authors, title, journal (the part before the year).
std::string by_order(const std::string& text) {
  std::vector<std::string> parts = sentences(text);
  const std::string names[] = {"{作者}", "{标题}"};
  // Index of the next name to give out: 0 for authors, 1 for title, 2 when both are placed and the
  // journal may be looked for.
  std::size_t next = 0;
  bool have_authors = text.find("{作者}") != std::string::npos;
  bool have_title = text.find("{标题}") != std::string::npos;
  if (have_authors) next = 1;
  if (have_authors && have_title) next = 2;
  std::string result;
  for (std::string& part : parts) {
    if (next < 2 && has_free_text(part) && !(next == 0 && have_title && has_placeholder(part))) {
      // The free text of the part, up to a bracket or the final separator, is the value.
      static const std::regex value(
          R"(^(\s*(?:\{序号\}\s*)?)([^\[\{]*?)(\s*(?:\[\{类型\}\])?(?:\.|。)?\s*)$)");
      std::smatch match;
      // For example " Deep nets[{类型}]." becomes " {标题}[{类型}].". A part that does not match is kept
      // unchanged and the name waits for a later part.
      if (std::regex_match(part, match, value) && !match[2].str().empty()) {
        part = match[1].str() + names[next] + match[3].str();
        ++next;
      }
    } else if (next >= 2 && text.find("{期刊}") == std::string::npos && has_free_text(part) &&
               result.find("{期刊}") == std::string::npos) {
      // The journal is recognised by the year right after it: " Nature, {年份}" becomes " {期刊},
      // {年份}". The lookahead stops the value at a full-width comma, whose bytes a set could not
      // exclude as one character.
      part = replace_regex(part, R"(^(\s*)((?:(?!，)[^,{])+?)(\s*(?:,|，)\s*\{年份\}))", "$1{期刊}$3");
    }
    result += part;
  }
  return result;
}

}  // namespace

std::string derive_template(const std::string& example, const std::optional<library::Paper>& record) {
  std::string text = first_line(example);
  if (text.empty()) return "";
  // Record values go before the patterns, because a title may itself contain a year or other
  // digits.
  if (record) text = by_record(text, *record);
  // std::regex reads bytes: a multi-byte character is written as an alternative, never in a set.
  text = replace_regex(text, R"(^(\[\d+\]|［\d+］|\d+(?:\.|\)|、))\s*)", "{序号} ");
  // A URL is replaced before the DOI pattern runs, since it may contain a DOI. The final lookahead
  // leaves closing punctuation outside the match.
  text = replace_regex(text, R"(https?://(?:(?!，)[^\s,])+?(?=(?:\.|,|，)?(\s|$)))", "{URL}");
  // "10.1234/ab.5." becomes "{DOI}.": the inner period is followed by more text, the last one by
  // the end.
  text = replace_regex(text, R"(10\.\d{4,9}/(?:(?!，)[^\s,])+?(?=(?:\.|,|，)?(\s|$)))", "{DOI}");
  text = replace_regex(text, R"(\[(J|C|M|D|R|N|P|S|Z|EB/OL|J/OL|M/OL)\])", "[{类型}]");
  text = replace_regex(text, R"(\b\d{1,4}\s*\(\s*\d{1,4}\s*\))", "{卷}({期})");
  // Matches 1500 to 2099 as a whole number.
  text = replace_regex(text, R"(\b(1[5-9]|20)\d{2}\b)", "{年份}");
  // Needs a range after a colon: ": 436-444" becomes ": {页码}", while a single page number stays as
  // it is.
  text = replace_regex(text, R"((:|：)(\s*)[A-Za-z]?\d+\s*(?:-|–|~)+\s*[A-Za-z]?\d+)", "$1$2{页码}");
  return by_order(text);
}

}  // namespace vmr::service::cite
