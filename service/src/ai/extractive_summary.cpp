/*
 * Builds a summary by quoting a paper's own sentences, without a language model. Passages are
 * split into sentences and filtered, each sentence is scored by how common its words are across
 * the paper, and the best ones that do not repeat each other are printed in reading order with
 * their page. Scoring needs the whole collection first, because word frequencies come from all the
 * kept sentences. The token estimate at the end is independent of this.
 */
#include "ai/extractive_summary.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>

namespace vmr::service::ai {
namespace {

struct Sentence {
  int page = 0;
  // Position among the kept sentences; pick() uses it to restore reading order after sorting by
  // score.
  std::size_t order = 0;
  std::string text;
  std::set<std::string> words;
  double score = 0;
};

const std::set<std::string>& stop_words() {
  static const std::set<std::string> words = {
      "the",   "and",   "for",   "are",    "was",   "were",    "that",  "this",   "with", "from",
      "have",  "has",   "had",   "not",    "but",   "can",     "its",   "their",  "they", "these",
      "those", "which", "also",  "been",   "into",  "than",    "then",  "there",  "such", "our",
      "may",   "more",  "most",  "other",  "some",  "all",     "each",  "both",   "only", "very",
      "will",  "would", "could", "should", "what",  "when",    "where", "who",    "how",  "one",
      "two",   "use",   "used",  "using",  "based", "between", "while", "however"};
  return words;
}

// Latin words of three letters or more (lower case, no stop words) and CJK character pairs.
std::set<std::string> content_words(std::string_view text) {
  std::set<std::string> words;
  std::string word;
  std::string previous_cjk;
  auto flush = [&] {
    if (word.size() >= 3 && !stop_words().contains(word)) words.insert(word);
    word.clear();
  };
  for (std::size_t at = 0; at < text.size();) {
    auto byte = static_cast<unsigned char>(text[at]);
    // The bound on `at` keeps a character cut off at the end of the text from being read past it.
    if (byte >= 0xE3 && byte <= 0xE9 && at + 2 < text.size()) {  // U+3000..U+9FFF: CJK
      flush();
      std::string character(text.substr(at, 3));
      // Pairs overlap: 深度学习 gives 深度, 度学 and 学习. Any other byte clears the previous character, so
      // no pair spans a gap.
      if (!previous_cjk.empty()) words.insert(previous_cjk + character);
      previous_cjk = character;
      at += 3;
      continue;
    }
    previous_cjk.clear();
    if (std::isalpha(byte)) {
      word += static_cast<char>(std::tolower(byte));
    } else {
      flush();
    }
    ++at;
  }
  flush();
  return words;
}

bool is_reference_heading(const std::string& text) {
  std::string lower;
  for (char c : text.substr(0, 20)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.starts_with("references") || lower.starts_with("bibliography") || text.starts_with("参考文献");
}

// Sentences worth quoting: long enough to say something, mostly words, not in the references.
bool usable(const std::string& text) {
  // Sizes are in bytes, and a CJK character takes three, so 40 bytes is about 14 such characters.
  if (text.size() < 40 || text.size() > 600) return false;
  std::size_t letters = 0;
  for (char c : text)
    letters += std::isalpha(static_cast<unsigned char>(c)) || (static_cast<unsigned char>(c) >= 0x80);
  // At least 60% must be letters or non-ASCII bytes, in whole numbers: 100 bytes need 60. This
  // drops table rows and formulas made mostly of digits and signs.
  return letters * 10 >= text.size() * 6;
}

// Matches substrings, so "fail" also finds "failure". Only the text is lowered; cues must be given
// in lower case.
bool mentions(const std::string& text, std::initializer_list<const char*> cues) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::any_of(cues.begin(), cues.end(),
                     [&](const char* cue) { return lower.find(cue) != std::string::npos; });
}

bool is_critical(const std::string& text) {
  return mentions(text, {"limitation", "however", "although", "future work", "drawback", "fail", "cannot",
                         "remain", "不足", "局限", "然而", "但是", "未来"});
}

bool is_key_claim(const std::string& text) {
  return mentions(text, {"we propose", "this paper", "we present", "we show", "results show", "in conclusion",
                         "we find", "our method", "outperform", "本文", "我们提出", "结果表明", "实验表明"});
}

std::vector<Sentence> collect_sentences(const std::vector<Passage>& passages) {
  std::vector<Sentence> sentences;
  for (const Passage& passage : passages) {
    for (std::string& text : split_sentences(passage.quote)) {
      // Tested before usable(), which would discard a short heading and let the reference list
      // through. Everything after the heading is ignored, later passages included.
      if (is_reference_heading(text)) return sentences;
      if (!usable(text)) continue;
      Sentence sentence{passage.page, sentences.size(), std::move(text), {}, 0};
      sentence.words = content_words(sentence.text);
      // The minimum of three words also keeps the division in score() away from zero.
      if (sentence.words.size() >= 3) sentences.push_back(std::move(sentence));
    }
  }
  return sentences;
}

void score(std::vector<Sentence>& sentences) {
  std::map<std::string, int> frequency;
  for (const Sentence& sentence : sentences) {
    // Words are a set per sentence, so this counts the sentences that contain a word, not its
    // occurrences.
    for (const std::string& word : sentence.words) ++frequency[word];
  }
  for (Sentence& sentence : sentences) {
    double sum = 0;
    for (const std::string& word : sentence.words) sum += std::log1p(frequency[word]);
    // The square root softens the advantage of length without removing it: with every word seen
    // once, 9 words score about 2.08 and 16 about 2.77. A key claim on page 1 gets both factors,
    // 1.95 in all.
    sentence.score = sum / std::sqrt(static_cast<double>(sentence.words.size()));
    if (sentence.page == 1) sentence.score *= 1.3;
    if (is_key_claim(sentence.text)) sentence.score *= 1.5;
  }
}

bool overlaps(const Sentence& a, const Sentence& b) {
  std::size_t shared = 0;
  for (const std::string& word : a.words) shared += b.words.contains(word);
  // More than 60% of the smaller word set must be shared: with sets of 5 and 8 words, 3 in common
  // is no overlap, 4 is.
  return shared * 10 > std::min(a.words.size(), b.words.size()) * 6;
}

// The `count` best of `candidates` that do not repeat one another, in reading order.
std::vector<const Sentence*> pick(std::vector<const Sentence*> candidates, std::size_t count) {
  std::sort(candidates.begin(), candidates.end(), [](auto* a, auto* b) { return a->score > b->score; });
  std::vector<const Sentence*> picked;
  for (const Sentence* candidate : candidates) {
    if (picked.size() == count) break;
    // Candidates come best first, so of two similar sentences the higher-scored one stays. Fewer
    // than `count` may be left.
    if (std::none_of(picked.begin(), picked.end(), [&](auto* kept) { return overlaps(*kept, *candidate); })) {
      picked.push_back(candidate);
    }
  }
  std::sort(picked.begin(), picked.end(), [](auto* a, auto* b) { return a->order < b->order; });
  return picked;
}

void append_section(std::string& out, const char* heading, const std::vector<const Sentence*>& sentences) {
  if (sentences.empty()) return;
  out += "\n\n**";
  out += heading;
  out += "**\n";
  for (const Sentence* sentence : sentences) {
    out += "\n- “" + sentence->text + "”（第 " + std::to_string(sentence->page) + " 页）";
  }
}

}  // namespace

std::string extractive_summary(const std::vector<Passage>& passages, std::string_view mode) {
  std::vector<Sentence> sentences = collect_sentences(passages);
  if (sentences.empty()) return {};
  score(sentences);
  // One sentence in 25, within 4 to 10: 60 sentences give 4, 150 give 6, 300 give 10.
  const std::size_t count = std::clamp<std::size_t>(sentences.size() / 25, 4, 10);
  std::vector<const Sentence*> all;
  // These pointers lead into `sentences`, which must not grow or be reordered from here on.
  for (const Sentence& sentence : sentences) all.push_back(&sentence);
  std::string out = kExtractiveNotice;
  if (mode == "critical_review") {
    std::vector<const Sentence*> critical;
    for (const Sentence* sentence : all) {
      if (is_critical(sentence->text)) critical.push_back(sentence);
    }
    // Each section gets half the count but at least 3. The two picks are independent, so a
    // sentence may appear in both.
    append_section(out, "1. 研究内容与主要主张", pick(all, std::max<std::size_t>(count / 2, 3)));
    append_section(out, "2. 局限、争议与待解决的问题", pick(critical, std::max<std::size_t>(count / 2, 3)));
    if (critical.empty())
      out += "\n\n**2. 局限、争议与待解决的问题**\n\n原文中没有找到讨论局限或不足的句子。";
  } else {
    append_section(out, "1. 关键句摘录", pick(all, count));
  }
  return out + "\n";
}

// One token for each CJK character and one for every four other bytes, rounded up: "深度学习 model" is
// 4 + (6 + 3) / 4 = 6.
std::int64_t approximate_tokens(std::string_view text) {
  std::int64_t cjk = 0, other = 0;
  for (std::size_t at = 0; at < text.size();) {
    auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0xE3 && byte <= 0xE9 && at + 2 < text.size()) {
      ++cjk;
      at += 3;
    } else {
      ++other;
      ++at;
    }
  }
  return cjk + (other + 3) / 4;
}

}  // namespace vmr::service::ai
