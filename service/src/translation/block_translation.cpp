/*
 * Asks a chat model to translate one passage and returns the first answer that the coverage check
 * accepts. The prompt is built once and sent unchanged on each attempt, while the streamed pieces
 * are gathered in a fresh buffer. A refused answer leads to another attempt if any are left, but a
 * failed request or a cancellation ends the loop.
 */
#include "translation/block_translation.h"

#include <iostream>

#include "common/trim.h"

namespace vmr::service::translation {

std::vector<ai::ChatMessage> translation_prompt(std::string_view source, Target target) {
  const std::string language = target == Target::chinese ? "Simplified Chinese" : "English";
  std::string system =
      "You translate passages of academic papers into " + language +
      ". Translate the whole passage faithfully and completely, sentence by sentence, leaving nothing out "
      "and adding nothing. Keep Markdown markup, TeX math between $ signs, citation markers such as [12], "
      "numbers, units, variable names and URLs exactly as they are. Answer with the translation only, "
      "without notes or quotation marks.";
  return {ai::ChatMessage{"system", std::move(system)}, ai::ChatMessage{"user", std::string(source)}};
}

vmr::Result<BlockAnswer> translate_block(const ai::ChatCompletions& chat, const std::string& model,
                                         std::string_view source, Target target,
                                         const tasks::CancelToken& cancel, std::int64_t& tokens_spent,
                                         int attempts) {
  const std::vector<ai::ChatMessage> messages = translation_prompt(source, target);
  std::optional<vmr::Error> last_error;
  for (int attempt = 0; attempt < attempts && !cancel.cancelled(); ++attempt) {
    std::string text;
    vmr::Result<ai::Usage> usage = chat.stream(
        model, messages,
        [&](std::string_view piece) {
          text += piece;
          return !cancel.cancelled();
        },
        cancel);
    if (!usage) {
      // The client already retried what can be retried; a provider that fails stays failed.
      return usage.error();
    }
    // Added before the check, so refused answers count too: attempts of 900 and 950 tokens raise
    // the caller's counter by 1850. A failed request has returned above and adds nothing.
    tokens_spent += usage.value().tokens;
    std::optional<std::string> problem = coverage_problem(source, text, target);
    if (!problem) return BlockAnswer{std::string(common::trim(text)), tokens_spent};
    std::cerr << "translation of a block of " << source.size() << " bytes refused: " << *problem << "\n";
    last_error = vmr::Error{kIncompleteTranslation};
  }
  // Tested first, so that a run cancelled after a refused answer reports the stop and not an
  // incomplete translation.
  if (cancel.cancelled()) return vmr::Error{ai::kRunStopped};
  // The fallback covers `attempts` of zero or less, where the loop never ran.
  return last_error.value_or(vmr::Error{kIncompleteTranslation});
}

}  // namespace vmr::service::translation
