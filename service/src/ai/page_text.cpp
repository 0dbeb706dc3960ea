/*
 * Turns a PDF into one repaired UTF-8 string per page. extract_page_texts opens the file with
 * poppler and passes each page's text through repair_lines, which trims the lines and lets
 * join_line decide how two of them meet. The state stays unreadable until the document has opened
 * and proved not to be locked, so callers look at the state before the pages.
 */
#include "ai/page_text.h"

#include <poppler-document.h>
#include <poppler-page.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <sstream>

#include "common/trim.h"

namespace vmr::service::ai {
namespace {

// True for the lead byte of a UTF-8 sequence in the CJK ranges (U+2E80..U+9FFF, U+F900..U+FAFF,
// U+FF00..U+FFEF), where words are not separated by blanks.
bool is_cjk_at(const std::string& text, std::size_t at) {
  if (at >= text.size()) return false;
  auto byte = static_cast<unsigned char>(text[at]);
  // The ranges below all lie in three-byte sequences, so other lead bytes and a sequence cut off
  // at the end are turned away before two more bytes are read. The bytes E4 B8 AD give 0x4000 |
  // 0xE00 | 0x2D = U+4E2D, which counts.
  if (byte < 0xE2 || byte > 0xEF || at + 2 >= text.size()) return false;
  unsigned code = ((byte & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[at + 1]) & 0x3Fu) << 6) |
                  (static_cast<unsigned char>(text[at + 2]) & 0x3Fu);
  return (code >= 0x2E80 && code <= 0x9FFF) || (code >= 0xF900 && code <= 0xFAFF) ||
         (code >= 0xFF00 && code <= 0xFFEF) || (code >= 0x3000 && code <= 0x303F);
}

// The start of the last UTF-8 character of `text`.
std::size_t last_char_start(const std::string& text) {
  std::size_t at = text.size();
  while (at > 0) {
    --at;
    // Continuation bytes have the form 10xxxxxx; stepping back over them reaches the lead byte
    // that is_cjk_at needs.
    if ((static_cast<unsigned char>(text[at]) & 0xC0u) != 0x80u) return at;
  }
  return 0;
}

void join_line(std::string& paragraph, const std::string& line) {
  if (paragraph.empty()) {
    paragraph = line;
    return;
  }
  // "exam-" and "ple" become "example", while a hyphen after a digit or before a capital stays.
  // The line must not be empty, because front() is read here; repair_lines passes only non-empty
  // ones.
  const bool hyphen = paragraph.size() >= 2 && paragraph.back() == '-' &&
                      std::isalpha(static_cast<unsigned char>(paragraph[paragraph.size() - 2])) &&
                      std::islower(static_cast<unsigned char>(line.front()));
  if (hyphen) {
    paragraph.pop_back();
  } else if (!(is_cjk_at(paragraph, last_char_start(paragraph)) && is_cjk_at(line, 0))) {
    paragraph += ' ';
  }
  paragraph += line;
}

}  // namespace

bool PageTexts::empty() const {
  return std::all_of(pages.begin(), pages.end(),
                     [](const std::string& page) { return common::trim(page).empty(); });
}

std::string repair_lines(const std::string& raw) {
  std::istringstream lines(raw);
  std::string line, paragraph, out;
  auto end_paragraph = [&] {
    if (paragraph.empty()) return;
    if (!out.empty()) out += "\n\n";
    out += paragraph;
    paragraph.clear();
  };
  while (std::getline(lines, line)) {
    std::string text(common::trim(line));
    // A line holding a form feed ends the paragraph as a blank one does, and is not added to the
    // text.
    if (text.empty() || text.find('\f') != std::string::npos) {
      end_paragraph();
      continue;
    }
    join_line(paragraph, text);
  }
  end_paragraph();
  return out;
}

PageTexts extract_page_texts(const std::filesystem::path& file) {
  PageTexts result;
  std::unique_ptr<poppler::document> document(poppler::document::load_from_file(file.string()));
  if (!document) return result;
  if (document->is_locked()) {
    result.state = PageTexts::State::locked;
    return result;
  }
  result.state = PageTexts::State::read;
  const int count = document->pages();
  result.pages.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int index = 0; index < count; ++index) {
    std::unique_ptr<poppler::page> page(document->create_page(index));
    if (!page) {
      // The empty entry keeps index + 1 equal to the page number, which make_passages relies on.
      result.pages.emplace_back();
      continue;
    }
    // An empty rectangle asks poppler for the whole page. The byte array has no terminating zero,
    // so the string is built from its iterators.
    poppler::byte_array bytes =
        page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    result.pages.push_back(repair_lines(std::string(bytes.begin(), bytes.end())));
  }
  return result;
}

}  // namespace vmr::service::ai
