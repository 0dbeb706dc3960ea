/*
 * Picks the passages of a paper that bear on a question and turns each into a quotable piece of
 * evidence. gather_evidence() searches with the reader's selection, then with the question
 * stripped of common words, and falls back to fixed theme terms if these give nothing usable.
 * add_found() merges the hits in that order, without headings or repeats and up to kMaxEvidence.
 * Each passage then gets its best sentence and the nearest heading before it. A failed lookup ends
 * the whole gathering with its problem.
 */
#include "ai/chat_evidence.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

namespace vmr::service::ai {
namespace {

// A selection of 12 000 characters would make a huge query; its start identifies it well enough.
constexpr std::size_t kSelectionQueryBytes = 600;
constexpr std::size_t kMaxHeadingBytes = 80;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Cuts at a character boundary by stepping back over UTF-8 continuation bytes, so the result can
// be a few bytes shorter than max.
std::string head(std::string_view text, std::size_t max) {
  if (text.size() <= max) return std::string(text);
  while (max > 0 && (static_cast<unsigned char>(text[max]) & 0xC0) == 0x80) --max;
  return std::string(text.substr(0, max));
}

// Questions about the paper as a whole, and the words its leading statements on that theme use.
struct Theme {
  std::array<const char*, 4> cues;
  const char* terms;
};
// Order matters, as theme_of() takes the first theme with a cue in the question. "What methods
// does the paper use?" holds both "method" and "paper" and gets the method terms, so the broad
// theme must stay last; theme_of() also reaches it through back().
constexpr std::array<Theme, 5> kThemes{{
    {{"局限", "不足", "limitation", "weakness"}, "limitation limitations limited however future caveat"},
    {{"方法", "实验设计", "method", "approach"},
     "method methods approach propose design experiment procedure"},
    {{"结果", "数据", "result", "evidence"}, "result results show shows significant table figure improve"},
    {{"发现", "结论", "finding", "conclusion"}, "find found demonstrate show conclude conclusion propose"},
    {{"论文", "本文", "研究", "paper"}, "propose present study paper show conclude demonstrate"},
}};

const Theme* theme_of(std::string_view question) {
  const std::string text = lower(question);
  for (const Theme& theme : kThemes) {
    for (const char* cue : theme.cues) {
      if (text.find(cue) != std::string::npos) return &theme;
    }
  }
  if (text.find("this study") != std::string::npos || text.find("the authors") != std::string::npos ||
      text.find("作者") != std::string::npos) {
    return &kThemes.back();
  }
  return nullptr;
}

// Lower-cased runs of at least three letters or digits: "Is BERT-large fast?" gives bert, large
// and fast.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      if (word.size() >= 3) words.push_back(word);
      word.clear();
    }
  }
  if (word.size() >= 3) words.push_back(word);
  return words;
}

bool is_heading(std::string_view text) {
  if (text.empty() || text.size() > kMaxHeadingBytes) return false;
  const char last = text.back();
  // A closing full stop after several words marks a sentence, unless a digit stands right before
  // it. The full stop and the space together guarantee two characters, so size() - 2 is in range.
  if (last == '.' && text.find(' ') != std::string_view::npos &&
      !std::isdigit(static_cast<unsigned char>(text[text.size() - 2]))) {
    return false;
  }
  if (last == ',' || last == ';' || last == ':') return false;
  static constexpr std::array<const char*, 16> kNames{
      "abstract",   "introduction", "background", "related work", "methods",     "method",
      "materials",  "experiments",  "results",    "discussion",   "conclusions", "conclusion",
      "references", "limitations",  "evaluation", "appendix"};
  std::string name = lower(text);
  std::size_t at = 0;
  while (at < name.size() && (std::isdigit(static_cast<unsigned char>(name[at])) != 0 || name[at] == '.'))
    ++at;
  // "3.2 Setup" stops at 3 and counts as numbered; "3D models" does not, as no space follows the
  // digit.
  const bool numbered = at > 0 && at < name.size() && name[at] == ' ';
  name = name.substr(name.find_first_not_of(" ", at) == std::string::npos ? at
                                                                          : name.find_first_not_of(" ", at));
  // A prefix is enough, so "Results and discussion" is a heading too.
  for (const char* known : kNames) {
    if (name.starts_with(known)) return true;
  }
  static constexpr std::array<const char*, 6> kChinese{"摘要", "引言", "方法", "结果", "讨论", "结论"};
  for (const char* known : kChinese) {
    // 30 bytes are about ten Chinese characters; a longer text that mentions such a word does not
    // pass here.
    if (name.find(known) != std::string::npos && name.size() <= 30) return true;
  }
  // "3 Experimental setup": a number and a capitalised short title.
  return numbered && words_of(text).size() <= 8 &&
         std::isupper(static_cast<unsigned char>(text[at + 1])) != 0;
}

// The question without the words every English text holds, so that only what it asks about is
// searched for: "How do I bake bread?" must not find a paper through "how" and "do".
std::string content_words(std::string_view question) {
  static const std::set<std::string, std::less<>> kCommon{
      "a",     "about", "also",  "an",     "and",   "are",  "as",    "at",   "be",  "been",  "but",  "by",
      "can",   "could", "did",   "do",     "does",  "for",  "from",  "had",  "has", "have",  "how",  "i",
      "if",    "in",    "into",  "is",     "it",    "its",  "me",    "my",   "no",  "not",   "of",   "on",
      "or",    "our",   "paper", "please", "so",    "such", "than",  "that", "the", "their", "them", "then",
      "there", "these", "they",  "this",   "those", "to",   "us",    "was",  "we",  "were",  "what", "when",
      "where", "which", "who",   "why",    "will",  "with", "would", "you",  "your"};
  std::string out, word;
  auto flush = [&] {
    if (!word.empty() && !kCommon.contains(lower(word))) out += word + ' ';
    word.clear();
  };
  for (char c : question) {
    // Bytes of CJK and other non-ASCII text stay with their word; the index reads those itself.
    if (std::isalnum(static_cast<unsigned char>(c)) != 0 || (static_cast<unsigned char>(c) & 0x80) != 0) {
      word += c;
    } else {
      flush();
    }
  }
  flush();
  return out;
}

// Hits keep their order, so passages from earlier calls stay in front and the limit cuts off later
// ones. The same words on another page count as a new passage.
void add_found(std::vector<Passage>& chosen, std::set<std::pair<int, std::string>>& seen,
               const std::vector<Found>& found) {
  for (const Found& item : found) {
    if (chosen.size() >= static_cast<std::size_t>(kMaxEvidence)) return;
    if (is_heading(item.passage.quote)) continue;
    if (seen.insert({item.passage.page, item.passage.quote}).second) chosen.push_back(item.passage);
  }
}

}  // namespace

std::string best_sentence(const std::string& passage, std::string_view question) {
  std::vector<std::string> sentences = split_sentences(passage);
  if (sentences.empty()) return passage;
  const std::vector<std::string> words = words_of(question);
  std::size_t best = 0;
  std::size_t best_score = 0;
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    const std::string text = lower(sentences[i]);
    std::size_t score = 0;
    // This is a substring test: "train" also matches "training", and a word repeated in the
    // question counts each time.
    for (const std::string& word : words) score += text.find(word) != std::string::npos ? 1 : 0;
    // Strictly greater, so the earliest sentence wins a tie, and the first is taken when no word
    // matches.
    if (score > best_score) best = i, best_score = score;
  }
  return sentences[best];
}

std::string section_of(const std::vector<Passage>& passages, std::size_t index) {
  // Walks backwards and skips index itself, so that a passage is never its own section: for index
  // 4 it looks at 3, 2, 1 and 0. An index past the end is clamped.
  for (std::size_t at = std::min(index + 1, passages.size()); at-- > 0;) {
    if (at != index && is_heading(passages[at].quote)) return passages[at].quote;
  }
  return {};
}

http::Outcome<std::vector<Evidence>> gather_evidence(PaperTexts& texts, const EvidenceQuery& query) {
  std::vector<Passage> chosen;
  std::set<std::pair<int, std::string>> seen;
  if (!query.selection.empty()) {
    http::Outcome<std::vector<Found>> found =
        texts.search(query.paper_id, head(query.selection, kSelectionQueryBytes), 2);
    if (!found) return std::move(found).problem();
    add_found(chosen, seen, found.value());
  }
  // Asks for twice the limit because headings and repeats are dropped afterwards.
  http::Outcome<std::vector<Found>> found =
      texts.search(query.paper_id, content_words(query.question), kMaxEvidence * 2);
  if (!found) return std::move(found).problem();
  add_found(chosen, seen, found.value());
  if (chosen.empty()) {
    const Theme* theme = theme_of(query.question);
    // No hits and no theme give an empty list, not a problem.
    if (theme == nullptr) return std::vector<Evidence>{};
    http::Outcome<std::vector<Found>> leading = texts.search(query.paper_id, theme->terms, kMaxEvidence);
    if (!leading) return std::move(leading).problem();
    add_found(chosen, seen, leading.value());
    if (chosen.size() > 4) chosen.resize(4);
  }

  // A section depends on the order of the passages, so each chosen one is found again in the full
  // list by page and quote; one that is not there gets an empty section.
  http::Outcome<std::vector<Passage>> all = texts.passages(query.paper_id);
  if (!all) return std::move(all).problem();
  std::vector<Evidence> evidence;
  const std::string question = query.question + " " + head(query.selection, kSelectionQueryBytes);
  for (Passage& passage : chosen) {
    auto at = std::find_if(all.value().begin(), all.value().end(), [&](const Passage& candidate) {
      return candidate.page == passage.page && candidate.quote == passage.quote;
    });
    std::string section = at == all.value().end()
                              ? std::string()
                              : section_of(all.value(), static_cast<std::size_t>(at - all.value().begin()));
    // Must come before passage is moved from below.
    std::string quote = best_sentence(passage.quote, question);
    evidence.push_back(Evidence{std::move(passage), std::move(quote), std::move(section)});
  }
  return evidence;
}

}  // namespace vmr::service::ai
