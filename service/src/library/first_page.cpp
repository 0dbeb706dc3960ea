#include "library/first_page.h"

#include <algorithm>
#include <cmath>
#include <regex>

#include "library/text.h"

namespace vmr::service::library {
namespace {

constexpr double kUpperPart = 0.6;
constexpr double kTitleOverBody = 1.25;  // how much larger than the body a title's type must be
constexpr double kSameSize = 0.6;        // points
constexpr std::size_t kMinTitleCharacters = 8;
constexpr std::size_t kMaxTitleCharacters = 400;
constexpr std::size_t kMaxJournalCharacters = 150;
constexpr std::size_t kMaxHeadingAuthors = 30;
// Lines longer than this are body text; the patterns are never run on them (std::regex recurses per
// character and would run out of stack on a page-long line).
constexpr std::size_t kMaxLineBytes = 300;

double body_size(const std::vector<PageLine>& lines) {
  // The size most of the page's characters are set in.
  std::vector<std::pair<double, std::size_t>> sizes;
  for (const PageLine& line : lines) {
    auto found = std::find_if(sizes.begin(), sizes.end(), [&](const auto& entry) {
      return std::abs(entry.first - line.font_size) < kSameSize;
    });
    if (found == sizes.end()) {
      sizes.emplace_back(line.font_size, line.text.size());
    } else {
      found->second += line.text.size();
    }
  }
  auto most = std::max_element(sizes.begin(), sizes.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; });
  return most == sizes.end() ? 0 : most->first;
}

bool has_letters(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || (c & 0x80) != 0; });
}

// "Jane Doe1,2*", "J. Smith†" or "王小明": a person's name once marks and affiliation numbers are gone.
std::optional<std::string> author_name(std::string_view raw) {
  static const std::regex marks(R"([0-9*†‡§¶#,]+|\s+$|^\s+)");
  std::string name = clean_line(std::regex_replace(std::string(raw), marks, " "));
  if (name.empty() || name.find('@') != std::string::npos) return std::nullopt;
  std::size_t words = static_cast<std::size_t>(std::count(name.begin(), name.end(), ' ')) + 1;
  bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
  if (ascii) {
    if (words < 2 || words > 5 || !std::isupper(static_cast<unsigned char>(name.front())))
      return std::nullopt;
    bool no_digits = std::none_of(name.begin(), name.end(), [](char c) { return std::isdigit(c); });
    if (!no_digits) return std::nullopt;
  } else if (code_points(name) > 20) {
    return std::nullopt;
  }
  return name;
}

std::vector<std::string> authors_of(const std::string& line) {
  if (line.size() > kMaxLineBytes) return {};
  static const std::regex separators(R"(\s*(?:,|;|，|、|\band\b|&)\s*)");
  std::vector<std::string> authors;
  std::sregex_token_iterator part(line.begin(), line.end(), separators, -1);
  for (; part != std::sregex_token_iterator(); ++part) {
    if (part->str().find_first_not_of(" 0123456789*†‡§¶#") == std::string::npos) continue;
    std::optional<std::string> name = author_name(part->str());
    if (!name) return {};  // a line that is not all names is not an author line
    if (authors.size() < kMaxHeadingAuthors) authors.push_back(std::move(*name));
  }
  return authors;
}

std::optional<std::string> journal_of(const std::string& line) {
  if (line.size() > kMaxLineBytes) return std::nullopt;
  // "Journal of …", "IEEE Transactions on …", "Physical Review Letters", "计算机学报".
  static const std::regex names(
      R"(^(?:(?:The|[A-Z][A-Za-z&.]*)\s+){0,4}(?:Journal|Proceedings|Transactions|Annals|Bulletin|Letters|Review)\b.*)"
      R"(|^[^ ]{2,24}(?:学报|期刊|杂志).*)");
  if (!std::regex_match(line, names)) return std::nullopt;
  std::string journal = line;
  // "Journal of X, 12(3), 45–67 (2021)": the name without volume, pages and year.
  static const std::regex tail(R"([,;.]?\s*(?:Vol|vol|Volume|[0-9(]).*$)");
  journal = clean_line(std::regex_replace(journal, tail, ""));
  if (journal.size() < 6 || code_points(journal) > kMaxJournalCharacters) return std::nullopt;
  return journal;
}

// The title comes before the abstract; a page's section headings are never titles.
bool ends_heading(const std::string& text) {
  if (text.size() > kMaxLineBytes) return false;
  static const std::regex abstract(R"(^\s*(abstract|summary|摘\s*要)\b.*)", std::regex::icase);
  return std::regex_match(text, abstract);
}

bool is_section_heading(const std::string& text) {
  if (text.size() > kMaxLineBytes) return false;
  static const std::regex section(
      R"(^\s*(?:[0-9IVX]+\.?\s+)?(introduction|contents|references|keywords|background)\s*$)",
      std::regex::icase);
  return std::regex_match(text, section);
}

}  // namespace

PageHeading first_page_heading(const std::vector<PageLine>& lines, double page_height) {
  PageHeading heading;
  double body = body_size(lines);
  double limit = page_height > 0 ? page_height * kUpperPart : INFINITY;
  std::size_t best = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const PageLine& line = lines[i];
    if (ends_heading(line.text)) break;
    if (line.top > limit || !has_letters(line.text) || is_section_heading(line.text) ||
        line.font_size < body * kTitleOverBody) {
      continue;
    }
    if (best == lines.size() || line.font_size > lines[best].font_size + kSameSize) best = i;
  }
  std::size_t after_title = 0;
  if (best < lines.size()) {
    std::string title = lines[best].text;
    std::size_t next = best + 1;
    while (next < lines.size() && std::abs(lines[next].font_size - lines[best].font_size) < kSameSize) {
      title += " " + lines[next].text;
      ++next;
    }
    title = clean_line(title);
    if (code_points(title) >= kMinTitleCharacters && code_points(title) <= kMaxTitleCharacters) {
      heading.title = title;
      after_title = next;
    }
  }
  if (heading.title && after_title < lines.size())
    heading.authors = authors_of(clean_line(lines[after_title].text));
  for (const PageLine& line : lines) {
    if (line.top > limit) continue;
    if (heading.title && clean_line(line.text) == *heading.title) continue;
    if ((heading.journal = journal_of(clean_line(line.text)))) break;
  }
  return heading;
}

}  // namespace vmr::service::library
