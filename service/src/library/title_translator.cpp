/*
 * Turns an English title into Chinese by rewriting its tokens. from_glossary fills phrases_ and
 * longest_, which the const methods then only read. translate cuts the title at colons and hands
 * each piece to translate_part, which splits at the weakest connective, calls itself on both sides
 * and puts the right side first. Pieces without a usable connective go to translate_plain, which
 * renders them left to right. Both use match_phrases, so glossary keys and titles must be
 * tokenized the same way.
 */
#include "library/title_translator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "library/text.h"

namespace vmr::service::library {

struct TitleTranslator::Token {
  std::string text;     // as written
  std::string lower;    // ASCII lower case, for matching
  bool word = false;    // a word or number; otherwise a punctuation mark
  bool joined = false;  // written with "-" or "/" before it, as in "pre-training"
};

namespace {

using Token = TitleTranslator::Token;

// The cast matters: std::isalnum is undefined for the negative values a signed char gives for
// UTF-8 bytes. Counting every byte from 0x80 up as a word byte keeps multi-byte characters whole.
bool is_word_byte(char c) {
  auto byte = static_cast<unsigned char>(c);
  return std::isalnum(byte) != 0 || c == '\'' || byte >= 0x80;
}
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Words (letters, digits, apostrophes, any non-ASCII text, "2.0") and single punctuation marks.
// A "-" or "/" between two words joins them; for matching it counts as a space.
std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  bool joined = false;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    // A joiner needs a word token before it and a word byte right after it: "pre-training" gives
    // "pre" and a joined "training", while the "-" in "a - b" becomes a punctuation token.
    bool joiner = (c == '-' || c == '/') && !tokens.empty() && tokens.back().word && i + 1 < text.size() &&
                  is_word_byte(text[i + 1]);
    if (c == ' ' || joiner) {
      joined = joiner;
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    if (is_word_byte(c)) {
      // A full stop stays inside a word just between two digits: "2.0" is one token, but "v2.x"
      // becomes "v2", "." and "x".
      while (end < text.size() &&
             (is_word_byte(text[end]) || (text[end] == '.' && end + 1 < text.size() &&
                                          is_digit(text[end - 1]) && is_digit(text[end + 1])))) {
        ++end;
      }
    }
    std::string piece(text.substr(i, end - i));
    tokens.push_back({piece, ascii_lower(piece), is_word_byte(c), joined});
    joined = false;
    i = end;
  }
  return tokens;
}

// Derives a singular from the ending, or gives nullopt when no rule fits. "ies" must be tried
// before plain "s", or "studies" would give "studie" instead of "study". Words such as "loss",
// "corpus" and "analysis" are left alone.
std::optional<std::string> singular(const std::string& word) {
  auto ends = [&](std::string_view suffix) {
    return word.size() > suffix.size() + 1 && word.ends_with(suffix);
  };
  if (ends("ies")) return word.substr(0, word.size() - 3) + "y";
  if (ends("sses") || ends("xes") || ends("ches") || ends("shes")) return word.substr(0, word.size() - 2);
  if (ends("s") && !ends("ss") && !ends("us") && !ends("is")) return word.substr(0, word.size() - 1);
  return std::nullopt;
}

std::string_view chinese_punctuation(std::string_view mark) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kMarks{{
      {",", "，"},
      {";", "；"},
      {"?", "？"},
      {"!", "！"},
      {"(", "（"},
      {")", "）"},
      {"&", "与"},
      {".", ""},
      {"\"", ""},
  }};
  for (const auto& [english, chinese] : kMarks) {
    if (mark == english) return chinese;
  }
  return mark;
}

bool is_ascii_alnum(char c) { return c > 0 && std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Appends a piece of the translation: English words keep a space (or their hyphen) between them;
// Chinese needs none.
void append(std::string& out, std::string_view piece, bool hyphen = false) {
  if (piece.empty()) return;
  if (!out.empty() && is_ascii_alnum(out.back()) && is_ascii_alnum(piece.front())) out += hyphen ? "-" : " ";
  out += piece;
}

// How a connective between two parts of a title is said in Chinese: `before` + right part +
// `between` + left part. A connective with a `before` may also open a title ("On ...", "Towards ...").
struct Connective {
  std::string_view first;
  std::string_view second;  // "" for one-word connectives
  std::string_view before;
  std::string_view between;
};

// Lowest-binding first: a title splits at the first connective of the first level it contains.
constexpr std::array<Connective, 7> kPurpose{{{"for", "", "面向", "的"},
                                              {"via", "", "基于", "的"},
                                              {"using", "", "基于", "的"},
                                              {"with", "", "基于", "的"},
                                              {"based", "on", "基于", "的"},
                                              {"towards", "", "迈向", "的"},
                                              {"toward", "", "迈向", "的"}}};
constexpr std::array<Connective, 1> kIn{{{"in", "", "", "中的"}}};
constexpr std::array<Connective, 1> kOn{{{"on", "", "关于", "的"}}};
constexpr std::array<Connective, 1> kOf{{{"of", "", "", "的"}}};
// The order decides the reading: "X of Y for Z" is cut at "for" before "of", giving "面向Z的Y的X" when
// the glossary knows none of the three.
constexpr std::array<std::span<const Connective>, 4> kLevels{{kPurpose, kIn, kOn, kOf}};

// Heads that read naturally straight after what they are about ("深度学习综述").
bool is_suffix_noun(std::string_view chinese) {
  for (std::string_view noun : {"综述", "研究", "分析", "概述", "评述", "回顾", "评估", "进展"}) {
    if (chinese == noun) return true;
  }
  return false;
}

bool has_word(std::span<const Token> tokens) {
  return std::any_of(tokens.begin(), tokens.end(), [](const Token& token) { return token.word; });
}

std::string glossary_error(std::size_t line, const std::string& what) {
  return "glossary line " + std::to_string(line) + ": " + what;
}

}  // namespace

vmr::Result<TitleTranslator> TitleTranslator::from_glossary(std::string_view text) {
  TitleTranslator translator;
  std::size_t line_number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;
    if (trim(line).empty() || line.starts_with('#')) continue;
    std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos || line.find('\t', tab + 1) != std::string_view::npos) {
      return vmr::Error{glossary_error(line_number, "expected \"english<TAB>chinese\"")};
    }
    // The tokenizer used for titles also builds the keys, so an entry "pre-training" is stored as
    // "pre training" and matches either spelling.
    std::vector<Token> words = tokenize(line.substr(0, tab));
    if (words.empty() || !has_word(words) ||
        !std::all_of(words.begin(), words.end(), [](const Token& token) { return token.word; })) {
      return vmr::Error{glossary_error(line_number, "the English side must be words only")};
    }
    std::string key;
    for (const Token& word : words) key += (key.empty() ? "" : " ") + word.lower;
    if (!translator.phrases_.emplace(key, std::string(trim(line.substr(tab + 1)))).second) {
      return vmr::Error{glossary_error(line_number, "\"" + key + "\" appears twice")};
    }
    translator.longest_ = std::max(translator.longest_, words.size());
  }
  if (translator.phrases_.empty()) return vmr::Error{"the glossary is empty"};
  return translator;
}

vmr::Result<TitleTranslator> TitleTranslator::built_in() { return from_glossary(built_in_glossary()); }

// Joins the words into a key as from_glossary does and tries it unchanged first, so a plural with
// its own entry wins. Then just the last word is made singular: "neural networks" finds "neural
// network". `phrase` must not be empty. The result points into phrases_; nullptr means unknown,
// while a pointer to "" means known but dropped.
const std::string* TitleTranslator::lookup(Tokens phrase) const {
  std::string key;
  for (const Token& token : phrase) {
    if (!token.word) return nullptr;
    key += (key.empty() ? "" : " ") + token.lower;
  }
  if (auto it = phrases_.find(key); it != phrases_.end()) return &it->second;
  if (std::optional<std::string> one = singular(phrase.back().lower)) {
    key.replace(key.size() - phrase.back().lower.size(), std::string::npos, *one);
    if (auto it = phrases_.find(key); it != phrases_.end()) return &it->second;
  }
  return nullptr;
}

// Greedy from left to right with no going back: the matches cover each token exactly once, in
// order.
std::vector<TitleTranslator::Match> TitleTranslator::match_phrases(Tokens tokens) const {
  std::vector<Match> matches;
  for (std::size_t i = 0; i < tokens.size();) {
    Match match{i, 1, nullptr};
    for (std::size_t n = std::min(longest_, tokens.size() - i); n >= 1; --n) {
      if (const std::string* chinese = lookup(tokens.subspan(i, n))) {
        match = Match{i, n, chinese};
        break;
      }
    }
    matches.push_back(match);
    i += match.length;
  }
  return matches;
}

std::string TitleTranslator::translate(std::string_view title) const {
  // `rest` is a view into this string, so it must live through the loop. tokenize splits at spaces
  // but not at tabs, which clean_line has already turned into spaces.
  std::string cleaned = clean_line(title);
  std::string out;
  std::string_view rest = cleaned;
  // Each part between colons reads as a title of its own ("BERT: Pre-training of ...").
  for (;;) {
    std::size_t colon = rest.find(':');
    std::vector<Token> tokens = tokenize(trim(rest.substr(0, colon)));
    std::string part = translate_part(tokens);
    if (!part.empty()) out += (out.empty() ? "" : "：") + part;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return out;
}

// The recursion ends because neither side contains the connective, so both are shorter than
// `tokens`.
std::string TitleTranslator::translate_part(Tokens tokens) const {
  // A connective inside a glossary phrase ("state of the art") belongs to the phrase.
  std::vector<bool> in_phrase(tokens.size(), false);
  for (const Match& match : match_phrases(tokens)) {
    // A one-word match is not marked, so a connective that has its own glossary entry can still
    // split the title.
    if (match.length > 1)
      std::fill_n(in_phrase.begin() + static_cast<std::ptrdiff_t>(match.start), match.length, true);
  }
  for (std::span<const Connective> level : kLevels) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      for (const Connective& connective : level) {
        std::size_t length = connective.second.empty() ? 1 : 2;
        if (in_phrase[i] || i + length > tokens.size() || tokens[i].lower != connective.first) continue;
        if (length == 2 && tokens[i + 1].lower != connective.second) continue;
        Tokens left = tokens.first(i);
        Tokens right = tokens.subspan(i + length);
        // The right side needs a word, and a left side without one is accepted just for a
        // connective with a `before`: "On X" can split, while "In X" cannot and falls to
        // translate_plain.
        if (!has_word(right) || (!has_word(left) && connective.before.empty())) continue;
        std::string left_text = translate_part(left);
        std::string out(connective.before);
        append(out, translate_part(right));
        // The left side may hold nothing but dropped words; returning here avoids a dangling "的".
        if (left_text.empty()) return out;
        // The whole left text must be such a noun. If "survey" is "综述", "Survey of X" gives "X综述";
        // with another rendered word beside it, "的" stays.
        if (!(connective.first == "of" && is_suffix_noun(left_text))) out += connective.between;
        append(out, left_text);
        return out;
      }
    }
  }
  return translate_plain(tokens);
}

std::string TitleTranslator::translate_plain(Tokens tokens) const {
  std::string out;
  for (const Match& match : match_phrases(tokens)) {
    const Token& first = tokens[match.start];
    if (match.chinese != nullptr) {
      append(out, *match.chinese);
    } else if (first.word) {
      // The original spelling is kept, so "BERT" stays in capitals; `joined` restores the hyphen
      // between two unknown words.
      append(out, first.text, first.joined);
    } else {
      // Marks bypass append, so a mark that is kept gets no spaces around it: "X + Y" becomes
      // "X+Y".
      out += chinese_punctuation(first.text);
    }
  }
  return out;
}

}  // namespace vmr::service::library
