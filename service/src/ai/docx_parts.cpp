/*
 * Produces the WordprocessingML fragments of a summary document: the style sheet and the text runs
 * inside paragraphs. inline_runs scans Markdown once from left to right, keeps the current bold,
 * italic and strike state, and gathers text until that state changes; run then wraps the text with
 * its properties. Text passes through xml_text on its way into a run, so callers hand over raw
 * text; text escaped beforehand would be escaped twice.
 */
#include "ai/docx_parts.h"

#include "ai/summary_docx.h"

namespace vmr::service::ai {
namespace {

std::string run(std::string_view text, bool bold, bool italic, bool strike, bool code) {
  if (text.empty()) return {};
  std::string props;
  if (bold) props += "<w:b/>";
  if (italic) props += "<w:i/>";
  if (strike) props += "<w:strike/>";
  if (code) props += R"(<w:rFonts w:ascii="Consolas" w:hAnsi="Consolas" w:cs="Consolas"/>)";
  // Without xml:space="preserve" Word may drop spaces at the ends of a run, and words in
  // neighbouring runs would join.
  return "<w:r>" + (props.empty() ? std::string() : "<w:rPr>" + props + "</w:rPr>") +
         "<w:t xml:space=\"preserve\">" + xml_text(text) + "</w:t></w:r>";
}

std::string heading_style(int level) {
  const std::string n = std::to_string(level);
  // Sizes are in half-points, so 32, 28 and 24 mean 16, 14 and 12 pt; levels 3 to 6 share the
  // last.
  const std::string size = std::to_string(level == 1 ? 32 : level == 2 ? 28 : 24);
  return "<w:style w:type=\"paragraph\" w:styleId=\"Heading" + n + "\"><w:name w:val=\"heading " + n +
         "\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/>"
         "<w:spacing w:before=\"240\" w:after=\"80\"/><w:outlineLvl w:val=\"" +
         std::to_string(level - 1) + "\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"" + size +
         "\"/></w:rPr></w:style>";
}

std::string styles() {
  std::string out =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:eastAsia="SimSun" w:cs="Calibri"/><w:sz w:val="22"/><w:lang w:val="zh-CN" w:eastAsia="zh-CN"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="120" w:line="300" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)"
      R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/><w:rPr><w:b/><w:sz w:val="36"/></w:rPr></w:style>)";
  for (int level = 1; level <= 6; ++level) out += heading_style(level);
  out +=
      R"(<w:style w:type="paragraph" w:styleId="ListBullet"><w:name w:val="List Bullet"/><w:basedOn w:val="Normal"/><w:pPr><w:ind w:left="360" w:hanging="360"/></w:pPr></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="ListNumber"><w:name w:val="List Number"/><w:basedOn w:val="Normal"/><w:pPr><w:ind w:left="360" w:hanging="360"/></w:pPr></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="Quote"><w:name w:val="Quote"/><w:basedOn w:val="Normal"/><w:pPr><w:ind w:left="720"/></w:pPr><w:rPr><w:i/></w:rPr></w:style>)"
      R"(<w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:tblPr><w:tblCellMar><w:left w:w="108" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>)"
      "</w:styles>";
  return out;
}

// The length of a closing `marker` from `from`, or npos.
std::size_t closing(std::string_view text, std::size_t from, std::string_view marker) {
  std::size_t at = text.find(marker, from);
  // The result is an index into `text`. An empty span counts as not closed, so the first of two
  // adjacent backticks stays literal.
  return at == from ? std::string_view::npos : at;
}

}  // namespace

const std::string kStylesXml = styles();

std::string xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Unsigned, because with a signed char the bytes of UTF-8 characters would be negative, fall
    // below 0x20 and be dropped. Newlines do go: of that range only tab survives.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\t') continue;
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string plain_run(std::string_view text) { return run(text, false, false, false, false); }
std::string code_run(std::string_view text) { return run(text, false, false, false, true); }

std::string inline_runs(std::string_view text, bool bold) {
  std::string out;
  std::string pending;
  bool strong = false;
  bool italic = false;
  bool strike = false;
  const auto flush = [&] {
    out += run(pending, bold || strong, italic, strike, false);
    pending.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    std::string_view rest = text.substr(i);
    if (rest.starts_with("\\") && rest.size() > 1 &&
        std::string_view("\\`*_{}[]()#+-.!|$~").find(rest[1]) != std::string_view::npos) {
      // Escapes are tested first, so an escaped mark toggles no format. A backslash at the end, or
      // before a character not listed, stays as text.
      pending += rest[1];
      i += 2;
    } else if (rest.starts_with("**") || rest.starts_with("__")) {
      // Tested before the single marks, which would otherwise read `**` as italic on and off.
      // Flushing first gives the gathered text the old format: `a **b** c` yields a plain, a bold
      // and a plain run.
      flush();
      strong = !strong;
      i += 2;
    } else if (rest.starts_with("~~")) {
      flush();
      strike = !strike;
      i += 2;
    } else if ((rest[0] == '*' || rest[0] == '_') && (italic || (rest.size() > 1 && rest[1] != ' '))) {
      // An opening mark needs a non-space after it, so `2 * 3` keeps its asterisk; a closing one
      // does not.
      flush();
      italic = !italic;
      i += 1;
    } else if (std::size_t end; rest[0] == '`' && (end = closing(rest, 1, "`")) != std::string_view::npos) {
      flush();
      // With `ab` in backticks `end` is 3: two characters are taken from index 1 and four are
      // skipped. Marks and backslashes inside stay literal.
      out += run(rest.substr(1, end - 1), bold || strong, italic, strike, true);
      i += end + 1;
    } else if (rest[0] == '$' && (end = closing(rest, 1, "$")) != std::string_view::npos) {
      // Joins the pending text, so a formula takes the format around it.
      pending += tex_to_linear_text(rest.substr(1, end - 1));
      i += end + 1;
    } else if ((rest.starts_with("[") || rest.starts_with("![")) &&
               rest.find("](") != std::string_view::npos) {
      // For `![alt](u)` the label starts at 2 and `](` is at 5, so `alt` is kept and the target
      // dropped.
      const std::size_t open = rest[0] == '!' ? 2 : 1;
      const std::size_t middle = rest.find("](");
      const std::size_t close = rest.find(')', middle);
      // Only the first character becomes literal here; the rest is scanned again for marks.
      if (close == std::string_view::npos) {
        pending += rest[0];
        i += 1;
        continue;
      }
      pending += rest.substr(open, middle - open);
      i += close + 1;
    } else {
      pending += rest[0];
      i += 1;
    }
  }
  flush();
  return out;
}

}  // namespace vmr::service::ai
