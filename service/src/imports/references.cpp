/*
 * Turns a list of papers into the text of a BibTeX or a RIS file. Both writers walk the papers in
 * the given order, append to one string and share the test that tells proceedings from journals.
 * For BibTeX the citation keys are worked out for the whole list beforehand, because a key's
 * suffix depends on the other papers. Cleaning and escaping happen in the small helpers that
 * append a field or line, so the writers pass them raw values.
 */
#include "imports/references.h"

#include <cctype>
#include <map>
#include <set>

#include "imports/file_naming.h"
#include "library/text.h"

namespace vmr::service::imports {
namespace {

using library::Paper;

// A substring match whatever the letter case. Both formats rely on it, so a paper exported as
// @inproceedings in one is CONF in the other.
bool names_proceedings(const std::string& journal) {
  std::string lower = library::ascii_lower(journal);
  return lower.find("proceedings") != std::string::npos || lower.find("conference") != std::string::npos ||
         lower.find("symposium") != std::string::npos || lower.find("workshop") != std::string::npos;
}

// The cast keeps bytes above 127 within the range std::isalnum accepts, and the mask drops them
// even if the locale counts them as letters. Punctuation goes too: "Naïve" in UTF-8 gives "nave",
// "Self-Attention" gives "selfattention".
std::string ascii_word(std::string_view text) {
  std::string word;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) && (c & 0x80) == 0) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return word;
}

// Words are split at spaces and reduced by ascii_word() before the test, so "The Art of Search"
// gives "art". A word without ASCII letters or digits becomes empty and is passed over; a title
// made of such words gives an empty result.
std::string first_title_word(const std::string& title) {
  static const std::set<std::string> skipped = {"a",  "an",  "the", "on", "of",
                                                "in", "for", "and", "to", "with"};
  std::size_t at = 0;
  while (at < title.size()) {
    std::size_t end = title.find(' ', at);
    std::string word =
        ascii_word(std::string_view(title).substr(at, end == std::string::npos ? end : end - at));
    if (!word.empty() && !skipped.contains(word)) return word;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return {};
}

std::string base_key(const Paper& paper) {
  std::string key;
  if (!paper.authors.empty()) key += ascii_word(family_name(paper.authors.front()));
  if (paper.year) key += std::to_string(*paper.year);
  if (paper.title) key += first_title_word(*paper.title);
  // A key must not be empty or begin with a digit. Paper 7 with no author, year 2021 and the title
  // "Deep Nets" has "2021deep" so far and ends as "paper72021deep".
  if (key.empty() || std::isdigit(static_cast<unsigned char>(key.front())))
    key = "paper" + std::to_string(paper.id) + key;
  return key;
}

// Bases are counted before the first key is given, so that the first of several equal ones gets a
// suffix as well: two papers with the base "wang2021deep" become "wang2021deepa" and
// "wang2021deepb".
std::vector<std::string> unique_keys(const std::vector<Paper>& papers) {
  std::map<std::string, int> seen;
  std::vector<std::string> bases;
  for (const Paper& paper : papers) {
    bases.push_back(base_key(paper));
    ++seen[bases.back()];
  }
  std::set<std::string> used;
  std::vector<std::string> keys;
  std::map<std::string, int> next;
  for (const std::string& base : bases) {
    std::string key = base;
    if (seen[base] > 1) {
      // a, b, …, z, aa, ab, …: unique among the keys already given.
      do {
        int n = next[base]++;
        std::string suffix;
        // Counts in letters without a zero digit, last letter first, hence the n - 1. For n = 26
        // the result is "z"; for n = 27 the first step gives "a" and leaves n = 1, which puts
        // another "a" in front: "aa".
        for (++n; n > 0; n = (n - 1) / 26)
          suffix.insert(suffix.begin(), static_cast<char>('a' + (n - 1) % 26));
        key = base + suffix;
      } while (used.contains(key));
    }
    used.insert(key);
    keys.push_back(key);
  }
  return keys;
}

void field(std::string& out, const char* name, const std::string& value) {
  if (value.empty()) return;
  out += "  ";
  out += name;
  out += " = {" + bibtex_escape(value) + "},\n";
}

// Each name is escaped before the protective braces and the " and " separators are added; escaping
// the joined text would turn those braces into literal ones.
std::string joined_authors(const Paper& paper) {
  std::string out;
  for (const std::string& author : paper.authors) {
    if (!out.empty()) out += " and ";
    // A name holding the word "and" would split; braces keep it one name.
    std::string lower = library::ascii_lower(author);
    bool has_and = lower.find(" and ") != std::string::npos;
    if (has_and) out += '{';
    out += bibtex_escape(author);
    if (has_and) out += '}';
  }
  return out;
}

void ris_line(std::string& out, const char* tag, const std::string& value) {
  std::string clean = library::clean_line(value);
  if (clean.empty()) return;
  out += tag;
  out += "  - " + clean + "\r\n";
}

}  // namespace

// One pass over the bytes, so the backslashes it adds are not escaped again; escaping a text twice
// would garble it. Bytes of multi-byte UTF-8 characters are 0x80 or above and fall through to the
// default. The "{}" after a command ends its name, so that a letter or space that follows is kept:
// "{x" becomes "\textbraceleft{}x".
std::string bibtex_escape(std::string_view text) {
  std::string clean = library::clean_line(text);
  std::string out;
  for (char c : clean) {
    switch (c) {
      case '{':
        out += "\\textbraceleft{}";
        break;
      case '}':
        out += "\\textbraceright{}";
        break;
      case '\\':
        out += "\\textbackslash{}";
        break;
      case '~':
        out += "\\textasciitilde{}";
        break;
      case '^':
        out += "\\textasciicircum{}";
        break;
      case '%':
      case '#':
      case '&':
      case '$':
      case '_':
        out += '\\';
        out += c;
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string to_bibtex(const std::vector<Paper>& papers) {
  std::vector<std::string> keys = unique_keys(papers);
  std::string out = "% Encoding: UTF-8\n";
  for (std::size_t i = 0; i < papers.size(); ++i) {
    const Paper& paper = papers[i];
    std::string journal = paper.journal.value_or("");
    const char* type = journal.empty() ? "misc" : names_proceedings(journal) ? "inproceedings" : "article";
    out += "\n@" + std::string(type) + "{" + keys[i] + ",\n";
    std::string title = paper.title.value_or("");
    if (library::trim(title).empty()) {
      title = paper.filename;
      if (library::ascii_lower(title).ends_with(".pdf")) title.resize(title.size() - 4);
    }
    field(out, "title", title);
    // Written directly rather than through field(), which would escape the names a second time.
    if (!paper.authors.empty()) {
      out += "  author = {" + joined_authors(paper) + "},\n";
    }
    // For @misc the journal is empty, so field() writes nothing here.
    field(out, std::string(type) == "inproceedings" ? "booktitle" : "journal", journal);
    if (paper.year) field(out, "year", std::to_string(*paper.year));
    field(out, "doi", paper.doi.value_or(""));
    out += "}\n";
  }
  return out;
}

std::string to_ris(const std::vector<Paper>& papers) {
  std::string out;
  for (const Paper& paper : papers) {
    std::string journal = paper.journal.value_or("");
    ris_line(out, "TY", journal.empty() ? "GEN" : names_proceedings(journal) ? "CONF" : "JOUR");
    std::string title = paper.title.value_or("");
    // Unlike the BibTeX title, the file name keeps its ".pdf" here.
    if (library::trim(title).empty()) title = paper.filename;
    ris_line(out, "TI", title);
    for (const std::string& author : paper.authors) ris_line(out, "AU", author);
    if (paper.year) ris_line(out, "PY", std::to_string(*paper.year));
    ris_line(out, "JO", journal);
    ris_line(out, "DO", paper.doi.value_or(""));
    // Written by hand because ris_line() drops a tag whose value is empty.
    out += "ER  - \r\n\r\n";
  }
  return out;
}

}  // namespace vmr::service::imports
