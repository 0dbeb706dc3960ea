/*
 * Turns a summary's Markdown into WordprocessingML and packs it, with constant package parts, into
 * a .docx ZIP. One Converter walks the lines once: a block that spans several lines returns the
 * index of its last one, and plain lines gather in pending_ until a blank line, another kind of
 * block or the end of the text flushes them as one paragraph. The split lines and pending_ are
 * views into the caller's Markdown, which must therefore stay alive and unchanged until the
 * conversion ends.
 */
#include "ai/summary_docx.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <regex>
#include <utility>
#include <vector>

#include "ai/docx_parts.h"
#include "imports/zip_writer.h"

namespace vmr::service::ai {
namespace {

// `runs` goes in unchanged, so it must already be run XML with its text escaped. Level 0 writes no
// indent and leaves it to the style; level 1 gives 360 * 2 = 720 twentieths of a point, half an
// inch.
std::string paragraph(std::string_view style, const std::string& runs, int indent_level = 0) {
  std::string out = "<w:p><w:pPr>";
  if (!style.empty()) out += "<w:pStyle w:val=\"" + std::string(style) + "\"/>";
  if (indent_level > 0) out += "<w:ind w:left=\"" + std::to_string(360 * (indent_level + 1)) + "\"/>";
  out += "</w:pPr>" + runs + "</w:p>";
  return out;
}

std::string_view trim(std::string_view text) {
  // '\r' counts as blank because split_lines cuts only at '\n' and leaves it at the end of CRLF
  // lines.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // `<=` keeps the piece after the last newline: "a\n" gives "a" and "", and an empty text gives
  // one empty line. The views point into `text`.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string_view> table_cells(std::string_view line) {
  line = trim(line);
  if (line.starts_with('|')) line.remove_prefix(1);
  if (line.ends_with('|')) line.remove_suffix(1);
  std::vector<std::string_view> cells;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    // The end of the line acts as a last separator, so the final cell is pushed too; it is tested
    // first so that line[i] is not read past the end. A pipe after a backslash does not cut, and
    // the backslash stays in the cell. "| a | b |" gives "a" and "b".
    if (i == line.size() || (line[i] == '|' && (i == 0 || line[i - 1] != '\\'))) {
      cells.push_back(trim(line.substr(start, i - start)));
      start = i + 1;
    }
  }
  return cells;
}

bool is_separator_row(std::string_view line) {
  static const std::regex separator(R"(^\s*\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$)");
  return std::regex_match(line.begin(), line.end(), separator);
}

std::string table(const std::vector<std::string_view>& rows) {
  std::vector<std::vector<std::string_view>> cells;
  std::size_t columns = 0;
  for (std::string_view row : rows) {
    if (is_separator_row(row)) continue;
    cells.push_back(table_cells(row));
    // The widest row sets the grid. With a header of three cells and a row of two, the short row
    // gets an empty third cell below, so all rows fit the same three columns.
    columns = std::max(columns, cells.back().size());
  }
  std::string out =
      "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>";
  for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
    out += std::string("<w:") + side + " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"999999\"/>";
  }
  out += "</w:tblBorders></w:tblPr><w:tblGrid>";
  for (std::size_t i = 0; i < columns; ++i) out += "<w:gridCol/>";
  out += "</w:tblGrid>";
  for (std::size_t r = 0; r < cells.size(); ++r) {
    out += "<w:tr>";
    for (std::size_t c = 0; c < columns; ++c) {
      std::string_view text = c < cells[r].size() ? cells[r][c] : std::string_view{};
      // A table cell must hold at least one paragraph to be valid, so an empty cell gets one as
      // well.
      out += "<w:tc><w:tcPr><w:tcW w:w=\"0\" w:type=\"auto\"/></w:tcPr>" +
             paragraph("", inline_runs(text, r == 0)) + "</w:tc>";
    }
    out += "</w:tr>";
  }
  return out + "</w:tbl>";
}

// A bold line that starts with a section number reads as a heading: "**2.3 Results**".
std::optional<int> bold_section_level(std::string_view line) {
  // The number needs a dot, a bracket or a blank after it, so "**3D view**" is no heading, and no
  // asterisk may stand inside the bold text.
  static const std::regex section(R"(^\*\*\s*(\d+(?:\.\d+)*)(?:[.)]\s*|\s+)[^*]*\*\*$)");
  std::match_results<std::string_view::const_iterator> found;
  if (!std::regex_match(line.begin(), line.end(), found, section)) return std::nullopt;
  std::string number = found[1].str();
  // Depth is the number of dots plus one: "2.3" has one dot and gives level 2, while "**2.
  // Methods**" captures just "2" and gives level 1.
  return static_cast<int>(std::count(number.begin(), number.end(), '.')) + 1;
}

std::string heading(int level, std::string_view text) {
  // Section numbers can run deeper than the six heading styles: seven parts give level 7, written
  // as Heading6.
  level = std::clamp(level, 1, 6);
  return paragraph("Heading" + std::to_string(level), inline_runs(text, false));
}

class Converter {
 public:
  std::string run(std::string_view markdown) {
    std::vector<std::string_view> lines = split_lines(markdown);
    // block() returns the last line it used, so the loop's ++i lands on the first unread one.
    for (std::size_t i = 0; i < lines.size(); ++i) i = block(lines, i);
    // Without this, a paragraph that ends with the text and not with a blank line would be lost.
    flush();
    return std::move(out_);
  }

 private:
  // Handles the block starting at line `i`; gives the index of its last line.
  std::size_t block(const std::vector<std::string_view>& lines, std::size_t i) {
    static const std::regex list_item(R"(^(\s*)([-*+]|\d{1,9}[.)])\s+(.*)$)");
    std::string_view line = lines[i];
    std::string_view trimmed = trim(line);
    std::match_results<std::string_view::const_iterator> found;
    if (trimmed.empty()) {
      flush();
    } else if (trimmed.starts_with("```") || trimmed.starts_with("~~~")) {
      flush();
      std::size_t end = i + 1;
      // Only the three characters that opened the block close it, so "~~~" inside a backtick fence
      // stays code. The lines are not trimmed, which keeps their indentation. An unclosed fence
      // runs to the end of the text.
      while (end < lines.size() && !trim(lines[end]).starts_with(trimmed.substr(0, 3))) {
        out_ += paragraph("", code_run(lines[end]));
        ++end;
      }
      return end;
    } else if (trimmed.starts_with("$$")) {
      flush();
      std::string tex(trimmed.substr(2));
      std::size_t end = i;
      // "$$x=1$$" closes on its own line; otherwise the following lines are joined with blanks
      // until one holds "$$" or the text ends.
      bool closed = tex.find("$$") != std::string::npos;
      while (!closed && end + 1 < lines.size()) {
        ++end;
        tex += ' ';
        tex.append(trim(lines[end]));
        closed = tex.find("$$") != std::string::npos;
      }
      if (std::size_t close = tex.find("$$"); close != std::string::npos) tex.resize(close);
      out_ += paragraph("", plain_run(tex_to_linear_text(tex)));
      return end;
    } else if (trimmed.starts_with('#')) {
      flush();
      // The index of the first other character is the count of '#': "### Aim" gives 3. "#tag" has
      // no blank after the marks and stays plain text.
      std::size_t level = trimmed.find_first_not_of('#');
      if (level != std::string_view::npos && level <= 6 && trimmed[level] == ' ') {
        out_ += heading(static_cast<int>(level), trim(trimmed.substr(level)));
      } else {
        pending_.push_back(trimmed);
      }
    } else if (trimmed.starts_with('|')) {
      flush();
      std::vector<std::string_view> rows;
      std::size_t end = i;
      while (end < lines.size() && trim(lines[end]).starts_with('|')) rows.push_back(lines[end++]);
      out_ += table(rows);
      return end - 1;
    } else if (std::regex_match(line.begin(), line.end(), found, list_item)) {
      flush();
      // Two leading blanks make one level: four give level 2, a single one gives 0. This is why
      // the pattern is matched against the untrimmed line.
      const int level = static_cast<int>(found[1].length() / 2);
      std::string marker = found[2].str();
      std::string text = found[3].str();
      std::string prefix = std::isdigit(static_cast<unsigned char>(marker[0])) ? marker + " " : "• ";
      out_ += paragraph(std::isdigit(static_cast<unsigned char>(marker[0])) ? "ListNumber" : "ListBullet",
                        plain_run(prefix) + inline_runs(text, false), level);
    } else if (trimmed.starts_with('>')) {
      flush();
      out_ += paragraph("Quote", inline_runs(trim(trimmed.substr(1)), false));
    } else if (std::optional<int> level = bold_section_level(trimmed)) {
      flush();
      // Drops the two asterisks at either end, which the pattern has already proved to be there.
      out_ += heading(*level, trimmed.substr(2, trimmed.size() - 4));
    } else {
      pending_.push_back(trimmed);
    }
    return i;
  }

  // Called before any other block is written, so that waiting text keeps its place in the
  // document. Soft-wrapped lines are joined first, so inline_runs gets the paragraph as a whole.
  void flush() {
    if (pending_.empty()) return;
    std::string text;
    for (std::string_view part : pending_) {
      if (!text.empty()) text += ' ';
      text.append(part);
    }
    pending_.clear();
    out_ += paragraph("", inline_runs(text, false));
  }

  std::string out_;
  std::vector<std::string_view> pending_;
};

}  // namespace

std::string summary_document_xml(std::string_view title, std::string_view markdown) {
  std::string body;
  if (!title.empty()) body += paragraph("Title", plain_run(std::string(title)));
  body += Converter{}.run(markdown);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<w:body>" +
         body +
         "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
         "w:bottom=\"1440\" w:left=\"1440\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>"
         "</w:body></w:document>";
}

vmr::Status write_summary_docx(int out, std::string_view title, std::string_view markdown,
                               std::int64_t unix_time) {
  imports::ZipWriter zip(out);
  const std::array<std::pair<const char*, std::string>, 5> parts{{
      {"[Content_Types].xml", std::string(kContentTypesXml)},
      {"_rels/.rels", std::string(kPackageRelsXml)},
      {"word/_rels/document.xml.rels", std::string(kDocumentRelsXml)},
      {"word/styles.xml", std::string(kStylesXml)},
      {"word/document.xml", summary_document_xml(title, markdown)},
  }};
  // The first failure ends the writing and leaves whatever already reached `out`; the package is
  // complete only once finish() succeeds.
  for (const auto& [name, bytes] : parts) {
    if (vmr::Status added = zip.add_bytes(name, bytes, unix_time); !added) return added;
  }
  return zip.finish();
}

}  // namespace vmr::service::ai
