// The text of a PDF page by page, in reading order, with the line breaks of the layout repaired:
// lines of one paragraph are joined (a word hyphenated across lines is made whole again), paragraphs
// are separated by one blank line.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vmr::service::ai {

struct PageTexts {
  enum class State {
    read,        // `pages` holds one text per page (a page without text gives "")
    locked,      // encrypted: no text without the password
    unreadable,  // not a PDF the reader can open
  };
  State state = State::unreadable;
  std::vector<std::string> pages;

  // True when no page has any text (image-only scans).
  bool empty() const;
};

// Reads the file with poppler. Only for a process that may spin or run out of memory on a hostile
// file (the PDF probe): the service itself never parses PDFs.
PageTexts extract_page_texts(const std::filesystem::path& file);

// Joins the lines of one page as described above. Exposed for tests.
std::string repair_lines(const std::string& raw);

}  // namespace vmr::service::ai
