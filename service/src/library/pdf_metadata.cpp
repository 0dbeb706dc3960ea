#include "library/pdf_metadata.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <regex>

#include "library/first_page.h"
#include "library/text.h"

namespace vmr::service::library {
namespace {

constexpr std::size_t kMaxTitleCharacters = 1024;
constexpr std::size_t kMaxAuthorCharacters = 200;
constexpr std::size_t kMaxAuthors = 100;
constexpr std::int64_t kEarliestYear = 1800;
constexpr std::int64_t kLatestYear = 2200;

// Poppler reports every oddity of a damaged file on stderr; an upload's oddities are not the
// service's errors.
void ignore_poppler_message(const std::string&, void*) {}

std::string utf8(const poppler::ustring& text) {
  poppler::byte_array bytes = text.to_utf8();
  return std::string(bytes.begin(), bytes.end());
}

std::optional<std::string> info_text(const poppler::document& document, const char* key, std::size_t limit) {
  std::string value = clean_line(utf8(document.info_key(key)));
  if (value.empty()) return std::nullopt;
  return std::string(first_code_points(value, limit));
}

// Word processors and converters often leave a title that is only the source file's name.
bool is_placeholder_title(const std::string& title) {
  std::string lower = ascii_lower(title);
  for (std::string_view suffix : {".doc", ".docx", ".pdf", ".tex", ".dvi", ".rtf", ".odt"}) {
    if (lower.ends_with(suffix)) return true;
  }
  return lower == "untitled" || lower.starts_with("microsoft word - ");
}

// The words of the page joined into lines: a word whose top and size match the line's continues it.
std::vector<PageLine> page_lines(const poppler::page& page) {
  std::vector<PageLine> lines;
  for (const poppler::text_box& word : page.text_list(poppler::page::text_list_include_font)) {
    poppler::rectf box = word.bbox();
    double size = word.get_font_size();
    bool continues = !lines.empty() && std::abs(lines.back().top - box.top()) < box.height() / 2 &&
                     std::abs(lines.back().font_size - size) < 0.6;
    if (!continues) lines.push_back(PageLine{"", size, box.top()});
    if (!lines.back().text.empty()) lines.back().text += ' ';
    lines.back().text += utf8(word.text());
  }
  return lines;
}

struct FirstPage {
  std::string text;
  PageHeading heading;
};

FirstPage read_first_page(const poppler::document& document) {
  std::unique_ptr<poppler::page> page(document.create_page(0));
  if (!page) return {};
  FirstPage first{utf8(page->text()), {}};
  try {
    first.heading = first_page_heading(page_lines(*page), page->page_rect().height());
  } catch (const std::exception&) {
    // A page the heading rules cannot read (a regex over odd text): the Info dictionary and the
    // text patterns still count.
  }
  return first;
}

PdfMetadata read_details(const poppler::document& document) {
  PdfMetadata metadata;
  metadata.page_count = document.pages();
  if (document.is_locked()) return metadata;
  metadata.title = info_text(document, "Title", kMaxTitleCharacters);
  if (metadata.title && is_placeholder_title(*metadata.title)) metadata.title.reset();
  if (std::optional<std::string> author = info_text(document, "Author", kMaxTitleCharacters)) {
    metadata.authors = split_authors(*author);
  }
  // The creation date is when the file was made (often a conversion years later), not when the
  // paper was published: the year comes from the first page's own wording only.
  for (const char* key : {"doi", "DOI", "Subject"}) {
    if (std::optional<std::string> value = info_text(document, key, kMaxTitleCharacters)) {
      metadata.doi = find_doi(*value);
      if (metadata.doi) break;
    }
  }
  FirstPage first_page = read_first_page(document);
  if (!metadata.doi) metadata.doi = find_doi(first_page.text);
  metadata.year = find_publication_year(first_page.text);
  if (!metadata.title && first_page.heading.title) {
    metadata.title = first_page.heading.title;
    if (metadata.authors.empty()) metadata.authors = first_page.heading.authors;
  }
  metadata.journal = first_page.heading.journal;
  return metadata;
}

void add_author(std::vector<std::string>& authors, std::string_view name) {
  std::string cleaned = clean_line(name);
  if (!cleaned.empty() && authors.size() < kMaxAuthors) {
    authors.emplace_back(first_code_points(cleaned, kMaxAuthorCharacters));
  }
}

}  // namespace

vmr::Result<PdfMetadata> read_pdf_metadata(const std::filesystem::path& path) {
  static std::mutex one_at_a_time;
  std::lock_guard lock(one_at_a_time);
  static std::once_flag quiet;
  std::call_once(quiet, [] { poppler::set_debug_error_function(ignore_poppler_message, nullptr); });

  std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.string()));
  if (!document) return vmr::Error{"not a readable PDF"};
  PdfMetadata metadata = read_details(*document);
  if (metadata.page_count < 1 && !document->is_locked()) return vmr::Error{"a PDF without pages"};
  return metadata;
}

std::optional<std::string> find_doi(std::string_view text) {
  static const std::regex pattern(R"(10\.[0-9]{4,9}/[-._;()/:A-Za-z0-9<>]+)");
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_search(text.begin(), text.end(), match, pattern)) return std::nullopt;
  std::string doi = match.str();
  // Punctuation of the sentence around the DOI, and a parenthesis opened before it.
  auto unbalanced = [](const std::string& s) {
    return std::count(s.begin(), s.end(), ')') > std::count(s.begin(), s.end(), '(');
  };
  while (!doi.empty() && (std::string_view(".,;:").find(doi.back()) != std::string_view::npos ||
                          (doi.back() == ')' && unbalanced(doi)))) {
    doi.pop_back();
  }
  return doi;
}

std::optional<std::int64_t> find_publication_year(std::string_view text) {
  // "© 2021", "(c) 2021", "Copyright © 2021", "Published 12 March 2021", "Published online: March
  // 12, 2021": a year that the text itself says the paper came out in.
  static const std::regex pattern(
      R"((?:(?:©|\(c\)|Copyright)\s*(?:©\s*)?|Published(?: online)?:?\s+(?:on\s+)?(?:[0-9]{1,2}\s+)?)"
      R"((?:[A-Za-z]{3,9}\.?\s+)?(?:[0-9]{1,2},?\s+)?)([0-9]{4})\b)",
      std::regex::icase);
  std::match_results<std::string_view::const_iterator> match;
  for (auto from = text.begin(); std::regex_search(from, text.end(), match, pattern);
       from = match[0].second) {
    std::int64_t year = std::stoll(match[1].str());
    if (year >= kEarliestYear && year <= kLatestYear) return year;
  }
  return std::nullopt;
}

std::vector<std::string> split_authors(std::string_view text) {
  std::vector<std::string> authors;
  bool semicolons = text.find(';') != std::string_view::npos;
  auto split = [](std::string_view list, std::string_view separator, auto&& each) {
    for (;;) {
      std::size_t at = list.find(separator);
      each(list.substr(0, at));
      if (at == std::string_view::npos) return;
      list.remove_prefix(at + separator.size());
    }
  };
  if (semicolons) {
    split(text, ";", [&](std::string_view name) { add_author(authors, name); });
    return authors;
  }
  // "A, B and C" and "A & B": commas, then the words that join the last names.
  split(text, ",", [&](std::string_view part) {
    split(part, " and ", [&](std::string_view piece) {
      split(piece, " & ", [&](std::string_view name) { add_author(authors, name); });
    });
  });
  return authors;
}

}  // namespace vmr::service::library
