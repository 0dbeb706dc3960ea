/*
 * Glosses a phrase from the built-in glossary, without a model. Towards English the whole phrase
 * must be a key of a reversed glossary; in the other direction the title translator does the work,
 * and the scripts left in its output tell how much it knew. Both tables are built on first use and
 * kept for the life of the process.
 */
#include "translation/word_glosses.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "common/trim.h"
#include "library/title_translator.h"
#include "translation/text_patterns.h"

namespace vmr::service::translation {
namespace {

// A failed build is remembered as well: later calls return null without trying again.
const library::TitleTranslator* english_to_chinese() {
  static const std::optional<library::TitleTranslator> translator = [] {
    vmr::Result<library::TitleTranslator> built = library::TitleTranslator::built_in();
    return built ? std::optional<library::TitleTranslator>(std::move(built).value()) : std::nullopt;
  }();
  return translator ? &*translator : nullptr;
}

// The glossary the other way round: each Chinese side to the first English phrase that has it.
const std::unordered_map<std::string, std::string>& chinese_to_english() {
  static const std::unordered_map<std::string, std::string> phrases = [] {
    std::unordered_map<std::string, std::string> out;
    std::string_view text = library::built_in_glossary();
    while (!text.empty()) {
      // Taking the smaller value lets a last line without a newline end at the end of the text.
      const std::size_t end = std::min(text.find('\n'), text.size());
      const std::string_view line = text.substr(0, end);
      text.remove_prefix(std::min(end + 1, text.size()));
      const std::size_t tab = line.find('\t');
      if (line.empty() || line.front() == '#' || tab == std::string_view::npos) continue;
      const std::string_view chinese = common::trim(line.substr(tab + 1));
      // emplace leaves an existing key alone, which is what lets the first English phrase win.
      if (!chinese.empty()) out.emplace(std::string(chinese), std::string(common::trim(line.substr(0, tab))));
    }
    return out;
  }();
  return phrases;
}

// Removes one mark at most: "attention?!" becomes "attention?".
std::string_view without_end_punctuation(std::string_view text) {
  for (std::string_view mark : {"。", "，", "；", "：", "！", "？", ".", ",", ";", ":", "!", "?"}) {
    if (text.ends_with(mark)) return common::trim(text.substr(0, text.size() - mark.size()));
  }
  return text;
}

}  // namespace

std::optional<Gloss> gloss_phrase(std::string_view phrase, Target target) {
  const std::string_view source = without_end_punctuation(common::trim(phrase));
  // Reached for blank input and for a lone punctuation mark.
  if (source.empty()) return std::nullopt;
  if (target == Target::english) {
    auto found = chinese_to_english().find(std::string(source));
    if (found == chinese_to_english().end()) return std::nullopt;
    return Gloss{found->second, true};
  }
  const library::TitleTranslator* translator = english_to_chinese();
  if (translator == nullptr) return std::nullopt;
  std::string text = translator->translate(source);
  const ScriptCounts counts = count_scripts(text);
  if (counts.cjk == 0) return std::nullopt;
  // Latin letters left in the output count as untranslated words, so a result like "Transformer
  // 模型" is incomplete.
  return Gloss{std::move(text), counts.latin == 0};
}

}  // namespace vmr::service::translation
