// What the layout analysis recognises in the words of a line: caption and heading numbering, the
// References heading, keywords, equation numbers, front-matter lines, and the script of a text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vmr::service::translation {

struct CaptionStart {
  std::string label;  // "Figure 2", "Table 1", "图 3"
  bool table = false;
};

// "Figure 2: ...", "Fig. 2.", "Table 1", "TABLE I", "图 3", "表 1".
std::optional<CaptionStart> caption_start(std::string_view text);
// The depth of a numbered heading ("2 Methods" -> 1, "2.1 Data" -> 2, "IV. RESULTS" -> 1), or 0.
int heading_number_depth(std::string_view text);
// True for the heading of the reference list ("References", "7. Bibliography", "参考文献").
bool is_references_heading(std::string_view text);
// "Keywords: ...", "Index Terms—...", "关键词：...".
bool is_keywords(std::string_view text);
// "Abstract", "Abstract—...", "摘要".
bool starts_abstract(std::string_view text);
// A trailing equation number "(3)" or "(2.4)": the label, else empty.
std::string equation_number(std::string_view text);
// True when the text holds mathematical symbols (=, ≤, ∑, Greek letters...).
bool has_math(std::string_view text);
// Affiliation, contact, copyright and journal lines of the front matter.
bool looks_like_metadata(std::string_view text);
// True for a line that always starts a block of its own (a caption or a numbered heading).
bool starts_block(std::string_view text);

// A note about one page: `text` with "{n}" replaced by the page number.
std::string page_note(std::string_view text, int page);

bool starts_with_cjk(std::string_view text);
bool ends_with_cjk(std::string_view text);
// Counts of CJK characters and of Latin letters.
struct ScriptCounts {
  std::size_t cjk = 0;
  std::size_t latin = 0;
};
ScriptCounts count_scripts(std::string_view text);

}  // namespace vmr::service::translation
