/*
 * Cuts page texts into passages that can be cited, and prepares both sides of the full-text
 * search. make_passages packs the sentences from split_sentences into quotes with a page number.
 * index_terms sets CJK characters apart for the index, and match_expression turns a question into
 * quoted terms joined by OR. Both rely on the same is_cjk: a character pair in a query can match
 * only where the index has separated those characters too.
 */
#include "ai/passages.h"

#include <cctype>

#include "common/trim.h"
#include "library/text.h"

namespace vmr::service::ai {
namespace {

bool is_cjk(unsigned code) {
  return (code >= 0x3400 && code <= 0x9FFF) || (code >= 0xF900 && code <= 0xFAFF) ||
         (code >= 0x3040 && code <= 0x30FF) || (code >= 0xAC00 && code <= 0xD7AF) ||
         (code >= 0x20000 && code <= 0x2FFFF);
}

bool is_cjk_stop(unsigned code) { return code == 0x3002 || code == 0xFF01 || code == 0xFF1F; }  // 。！？

bool blank_only(std::string_view text) {
  for (char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::vector<std::string_view> paragraphs_of(std::string_view text) {
  std::vector<std::string_view> paragraphs;
  std::size_t start = 0;
  // The test includes text.size(), so an empty text gives one empty paragraph and a trailing blank
  // line adds an empty one. The views point into the caller's text, which must outlive them.
  while (start <= text.size()) {
    std::size_t end = text.find("\n\n", start);
    if (end == std::string_view::npos) end = text.size();
    paragraphs.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return paragraphs;
}

// Quoting makes each term literal, so a word such as NOT in a question is searched for and not
// read as an operator. A quote inside a term is doubled.
void append_term(std::string& expression, const std::string& term) {
  if (term.empty()) return;
  if (!expression.empty()) expression += " OR ";
  expression += '"';
  for (char c : term) expression += c == '"' ? std::string("\"\"") : std::string(1, c);
  expression += '"';
}

}  // namespace

std::vector<std::string> split_sentences(std::string_view text) {
  std::vector<std::string> sentences;
  for (std::string_view paragraph : paragraphs_of(text)) {
    std::size_t start = 0, at = 0;
    while (at < paragraph.size()) {
      auto [code, length] = library::code_point_at(paragraph, at);
      at += length;
      // An ASCII stop counts only before white space or at the end of the paragraph, so "0.95"
      // stays whole while "Fig. 3" is split. A CJK stop needs no blank after it.
      bool end = is_cjk_stop(code) ||
                 ((code == '.' || code == '!' || code == '?') &&
                  (at >= paragraph.size() || std::isspace(static_cast<unsigned char>(paragraph[at]))));
      if (end) {
        std::string sentence(common::trim(paragraph.substr(start, at - start)));
        if (!sentence.empty()) sentences.push_back(std::move(sentence));
        start = at;
      }
    }
    // Text without a closing stop, such as a heading, is kept as a sentence of its own.
    if (start < paragraph.size() && !blank_only(paragraph.substr(start))) {
      sentences.emplace_back(common::trim(paragraph.substr(start)));
    }
  }
  return sentences;
}

std::vector<Passage> make_passages(const std::vector<std::string>& pages, std::size_t max_bytes) {
  std::vector<Passage> passages;
  for (std::size_t index = 0; index < pages.size(); ++index) {
    for (std::string_view paragraph : paragraphs_of(pages[index])) {
      Passage current{static_cast<int>(index + 1), {}};
      for (std::string& sentence : split_sentences(paragraph)) {
        // The 1 is the joining blank: with max_bytes 100 and 60 bytes held, a sentence of 39 still
        // fits and one of 40 starts a new passage. A single sentence above the limit is not cut,
        // so a quote can exceed max_bytes.
        if (!current.quote.empty() && current.quote.size() + sentence.size() + 1 > max_bytes) {
          passages.push_back(std::move(current));
          current = Passage{static_cast<int>(index + 1), {}};
        }
        if (!current.quote.empty()) current.quote += ' ';
        current.quote += sentence;
      }
      // Closing here keeps a passage within one paragraph, and so on one page.
      if (!current.quote.empty()) passages.push_back(std::move(current));
    }
  }
  return passages;
}

std::string index_terms(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (std::size_t at = 0; at < text.size();) {
    auto [code, length] = library::code_point_at(text, at);
    // "图像ab" becomes " 图  像 ab", so each CJK character stands as a separate word.
    if (is_cjk(code)) {
      out += ' ';
      out.append(text.substr(at, length));
      out += ' ';
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

std::string match_expression(std::string_view query) {
  std::string expression, word, run;
  auto flush = [&] {
    // The size is in bytes, so a single ASCII letter is dropped.
    if (word.size() >= 2) append_term(expression, word);
    word.clear();
    // CJK runs as overlapping pairs of characters: a question written as one run still finds
    // passages that share some of its words.
    std::vector<std::string> characters;
    for (std::size_t at = 0; at < run.size();) {
      std::size_t length = library::code_point_at(run, at).second;
      characters.push_back(run.substr(at, length));
      at += length;
    }
    // A lone character forms no pair and would otherwise be lost from the query.
    if (characters.size() == 1) append_term(expression, characters[0]);
    for (std::size_t i = 0; i + 1 < characters.size(); ++i)
      append_term(expression, characters[i] + " " + characters[i + 1]);
    run.clear();
  };
  // At most one of word and run is filled at a time, since starting one flushes the other; terms
  // therefore keep the order of the question. "深度学习 MRI" gives "深 度" OR "度 学" OR "学 习" OR "MRI".
  for (std::size_t at = 0; at < query.size();) {
    auto [code, length] = library::code_point_at(query, at);
    if (is_cjk(code)) {
      if (!word.empty()) flush();
      run.append(query.substr(at, length));
    } else if (code >= 0x80 || std::isalnum(static_cast<int>(code))) {
      if (!run.empty()) flush();
      word.append(query.substr(at, length));
    } else {
      flush();
    }
    at += length;
  }
  // The last term has no separator after it to flush it. A query without usable terms gives an
  // empty expression.
  flush();
  return expression;
}

}  // namespace vmr::service::ai
