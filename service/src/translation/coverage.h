// The coverage check of one translated block: a translation is kept only when it is not empty, is not
// the source handed back, is in the target script, is long enough for its source, and keeps the
// source's numbers and TeX math delimiters. A model that stopped half-way fails it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vmr::service::translation {

enum class Target { chinese, english };

// "zh" or "en".
std::string_view target_code(Target target);
// Chinese papers are translated into English; every other paper into Chinese.
Target target_for_source(std::string_view source_text);

// Why `translation` does not cover `source`, or empty when it does.
std::optional<std::string> coverage_problem(std::string_view source, std::string_view translation,
                                            Target target);

}  // namespace vmr::service::translation
