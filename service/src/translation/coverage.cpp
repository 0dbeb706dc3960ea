#include "translation/coverage.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "common/trim.h"
#include "translation/text_patterns.h"

namespace vmr::service::translation {
namespace {

// Sources shorter than this many letters are exempt from the length check (a heading, a label).
constexpr std::size_t kMinCheckedLetters = 60;
// A Chinese translation has at least one character for this many source letters.
constexpr std::size_t kLettersPerHanzi = 7;

// The numbers of a text with at least two digits ("2019", "3.5" -> "35" is not split): the ones a
// translation must keep.
std::multiset<std::string> numbers_of(std::string_view text) {
  std::multiset<std::string> numbers;
  std::string current;
  auto flush = [&] {
    if (current.size() >= 2) numbers.insert(current);
    current.clear();
  };
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
      current += c;
    } else if (c != '.' || current.empty()) {
      flush();
    }
  }
  flush();
  return numbers;
}

bool keeps_numbers(std::string_view source, std::string_view translation) {
  std::multiset<std::string> wanted = numbers_of(source);
  if (wanted.empty()) return true;
  std::multiset<std::string> found = numbers_of(translation);
  std::size_t kept = 0;
  for (const std::string& number : wanted) {
    auto at = found.find(number);
    if (at != found.end()) {
      ++kept;
      found.erase(at);
    }
  }
  // A number spelled out or reformatted now and then is fine; a lost half of them is not.
  return kept * 10 >= wanted.size() * 8;
}

}  // namespace

std::string_view target_code(Target target) { return target == Target::chinese ? "zh" : "en"; }

Target target_for_source(std::string_view source_text) {
  ScriptCounts counts = count_scripts(source_text);
  return counts.cjk * 2 > counts.latin ? Target::english : Target::chinese;
}

std::optional<std::string> coverage_problem(std::string_view source, std::string_view translation,
                                            Target target) {
  const std::string_view answer = common::trim(translation);
  if (answer.empty()) return "译文为空";
  if (answer == common::trim(source)) return "译文与原文相同";
  const ScriptCounts from = count_scripts(source);
  const ScriptCounts to = count_scripts(answer);
  if (target == Target::chinese) {
    if (from.latin >= 3 && to.cjk == 0) return "译文不是中文";
    if (from.latin >= kMinCheckedLetters && to.cjk * kLettersPerHanzi < from.latin) return "译文不完整";
  } else {
    if (from.cjk >= 2 && to.latin == 0) return "译文不是英文";
    if (from.cjk * 2 >= kMinCheckedLetters && to.latin < from.cjk) return "译文不完整";
  }
  if (std::count(source.begin(), source.end(), '$') != std::count(answer.begin(), answer.end(), '$'))
    return "译文中的公式不完整";
  if (!keeps_numbers(source, answer)) return "译文缺少原文中的数字";
  return std::nullopt;
}

}  // namespace vmr::service::translation
