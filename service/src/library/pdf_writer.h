// Writes real, multi-page PDF papers with cairo: title, authors, DOI, abstract, sections of text
// and page numbers, with the title, authors and creation date in the document's Info dictionary.
// The demo library is made of them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace vmr::service::library {

struct SamplePaper {
  std::string title;
  std::vector<std::string> authors;
  std::string doi;  // printed under the authors when not empty
  int year = 2024;  // printed as "Published 1 March <year>"; the creation date is that day too
  std::string abstract;
  // Section texts; the body repeats them under numbered headings until `pages` pages are full.
  std::vector<std::string> paragraphs;
  int pages = 3;  // 1 to 50
};

// Receives the PDF's bytes as they are produced; false stops writing.
using PdfSink = std::function<bool(std::string_view bytes)>;

// Writes `paper` as a PDF of exactly `paper.pages` A4 pages to `sink`. Fails when cairo does, or
// when the sink refuses bytes.
vmr::Status write_sample_paper(const SamplePaper& paper, const PdfSink& sink);

}  // namespace vmr::service::library
