// What a stored PDF tells about itself: its page count and, where the document carries them, title
// and authors (from its Info dictionary, else from the first page's layout: first_page_heading),
// DOI (from the Info dictionary or the first page's text), journal (from the first page's text) and
// publication year (from the first page's text; never from the file's creation date, which tells
// when the file was made). Read with poppler.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace vmr::service::library {

struct PdfMetadata {
  std::int64_t page_count = 0;
  std::optional<std::string> title;
  std::vector<std::string> authors;
  std::optional<std::int64_t> year;
  std::optional<std::string> doi;
  std::optional<std::string> journal;

  // True when anything beyond the page count was found.
  bool has_details() const { return title || !authors.empty() || year || doi || journal; }
};

// Opens the PDF at `path`. Fails when poppler cannot open it as a PDF, or when it has no pages. A
// document locked with a password opens, with only what can be read without it. Texts come back as
// clean single lines of UTF-8. Thread-safe (documents are read one at a time).
vmr::Result<PdfMetadata> read_pdf_metadata(const std::filesystem::path& path);

// The first DOI ("10.<registrant>/<suffix>") in `text`, without trailing punctuation.
std::optional<std::string> find_doi(std::string_view text);

// The publication year a copyright or "Published" line in `text` names (1800..2200), if any.
std::optional<std::int64_t> find_publication_year(std::string_view text);

// The authors in an Info "Author" value: split at ";" when it has one, else at "," and " and ".
std::vector<std::string> split_authors(std::string_view text);

}  // namespace vmr::service::library
