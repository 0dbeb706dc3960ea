// The built-in, deterministic English → Chinese translator for paper titles: a glossary of common
// academic words and phrases (glossary.tsv, compiled into the binary), matched longest phrase first
// and case-insensitively, with plural forms falling back to the singular. Words the glossary does not
// know stay in English. A few connectives are reordered the Chinese way: "A of B" → "B的A",
// "A for B" → "面向B的A", "A via/using/with/based on B" → "基于B的A", "A in B" → "B中的A",
// "A on B" → "关于B的A"; a subtitle after ":" is translated on its own. Offline and fast; the same
// title always gives the same Chinese title.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.h"

namespace vmr::service::library {

class TitleTranslator {
 public:
  // Reads a glossary: one "english phrase<TAB>中文" per line; blank lines and lines starting with "#"
  // are skipped. An empty Chinese side means the phrase is dropped ("the"). Fails naming the first
  // malformed line.
  static vmr::Result<TitleTranslator> from_glossary(std::string_view text);

  // The glossary compiled into the service.
  static vmr::Result<TitleTranslator> built_in();

  // The Chinese rendering of `title`; "" when nothing in it can be rendered (no words, or only
  // dropped ones such as "the").
  std::string translate(std::string_view title) const;

  std::size_t size() const { return phrases_.size(); }

  // A word or punctuation mark of a title (defined with the implementation).
  struct Token;

 private:
  // A run of tokens the glossary translates as one (`chinese` set), or one token it does not know.
  struct Match {
    std::size_t start = 0;
    std::size_t length = 1;
    const std::string* chinese = nullptr;
  };
  using Tokens = std::span<const Token>;

  std::string translate_part(Tokens tokens) const;
  std::string translate_plain(Tokens tokens) const;
  std::vector<Match> match_phrases(Tokens tokens) const;
  const std::string* lookup(Tokens phrase) const;

  std::unordered_map<std::string, std::string> phrases_;  // lower-case words joined by one space
  std::size_t longest_ = 1;                               // words in the longest phrase
};

// The glossary's text (generated at build time from glossary.tsv).
std::string_view built_in_glossary();

}  // namespace vmr::service::library
