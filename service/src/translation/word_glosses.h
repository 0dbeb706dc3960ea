// Machine translation of words and short phrases without a model: the built-in academic glossary of
// the title translator, English to Chinese phrase by phrase, and Chinese to English for phrases the
// glossary holds whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "translation/coverage.h"

namespace vmr::service::translation {

struct Gloss {
  std::string text;
  bool complete = false;  // every word of the phrase was known
};

// Empty when the glossary knows nothing of `phrase`.
std::optional<Gloss> gloss_phrase(std::string_view phrase, Target target);

}  // namespace vmr::service::translation
