/*
 * Turns a library paper into a CSL-JSON record for citation formatting. csl_record() picks a
 * title, converts each author with csl_name() and adds the optional fields that have content.
 * Whether a text contains CJK characters decides both the record's language and whether a name is
 * split, so the UTF-8 decoding here serves that test.
 */
#include "cite/csl_record.h"

#include <cstdint>
#include <vector>

#include "common/trim.h"

namespace vmr::service::cite {
namespace {

// Decodes UTF-8; a malformed byte reads as itself, which is never a CJK code point.
std::vector<std::uint32_t> code_points(const std::string& text) {
  std::vector<std::uint32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length. A stray continuation byte falls through
    // to 1, so the loop always advances.
    int length = byte < 0x80           ? 1
                 : (byte >> 5) == 0x6  ? 2
                 : (byte >> 4) == 0xE  ? 3
                 : (byte >> 3) == 0x1E ? 4
                                       : 1;
    // A sequence cut off by the end of the text is read as a single byte, which keeps the inner
    // loop within the string.
    if (i + static_cast<std::size_t>(length) > text.size()) length = 1;
    // The mask strips the length bits from the lead byte. For E4 B8 AD the length is 3 and the
    // mask 0x0F, leaving 4; adding six bits from each following byte gives 0x138, then 0x4E2D.
    std::uint32_t point = length == 1 ? byte : byte & (0x7F >> length);
    for (int k = 1; k < length; ++k) point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    points.push_back(point);
    i += static_cast<std::size_t>(length);
  }
  return points;
}

bool is_cjk(std::uint32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FA1F);
}

std::string trim(const std::string& text) { return std::string(common::trim_blanks(text)); }

// Falls back to the file name when the title is missing or blank: "a.pdf" becomes "a", while a
// file named just ".pdf" keeps its name, so the title does not end up empty.
std::string title_of(const library::Paper& paper) {
  std::string title = paper.title ? trim(*paper.title) : "";
  if (!title.empty()) return title;
  std::string name = paper.filename;
  if (name.size() > 4 && (name.ends_with(".pdf") || name.ends_with(".PDF"))) name.resize(name.size() - 4);
  return name;
}

}  // namespace

bool has_cjk(const std::string& text) {
  for (std::uint32_t c : code_points(text)) {
    if (is_cjk(c)) return true;
  }
  return false;
}

// CJK names stay whole as "literal", since spaces and commas do not reliably split them. "Smith,
// John" splits at the first comma, and "Smith," yields just a family name. Without a comma the
// last word is the family name: "Maria de Souza" gives family "Souza" and given "Maria de". The
// caller skips blank authors.
nlohmann::json csl_name(const std::string& author) {
  std::string name = trim(author);
  if (has_cjk(name)) return {{"literal", name}};
  if (std::size_t comma = name.find(','); comma != std::string::npos) {
    std::string family = trim(name.substr(0, comma));
    std::string given = trim(name.substr(comma + 1));
    if (!family.empty() && !given.empty()) return {{"family", family}, {"given", given}};
    return {{"family", family.empty() ? given : family}};
  }
  std::size_t space = name.find_last_of(' ');
  if (space == std::string::npos) return {{"family", name}};
  return {{"family", trim(name.substr(space + 1))}, {"given", trim(name.substr(0, space))}};
}

// Absent or blank optional fields are left out instead of being written empty.
nlohmann::json csl_record(const library::Paper& paper) {
  std::string title = title_of(paper);
  nlohmann::json record = {
      {"id", std::to_string(paper.id)},
      {"type", paper.journal && !trim(*paper.journal).empty() ? "article-journal" : "article"},
      {"title", title},
      {"language", has_cjk(title) ? "zh-CN" : "en"},
  };
  nlohmann::json authors = nlohmann::json::array();
  for (const std::string& author : paper.authors) {
    if (!trim(author).empty()) authors.push_back(csl_name(author));
  }
  if (!authors.empty()) record["author"] = std::move(authors);
  if (paper.year) {
    // CSL dates are a list of dates, each a list of parts, hence the nesting: 2021 becomes
    // [[2021]].
    record["issued"] = {{"date-parts", nlohmann::json::array({nlohmann::json::array({*paper.year})})}};
  }
  if (paper.journal && !trim(*paper.journal).empty()) record["container-title"] = trim(*paper.journal);
  if (paper.doi && !trim(*paper.doi).empty()) record["DOI"] = trim(*paper.doi);
  return record;
}

}  // namespace vmr::service::cite
