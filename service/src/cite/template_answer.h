// The model's side of deriving an entry template: the prompt that asks a chat model for the template
// of a pasted example, and the check of what it answered against the placeholders and document type
// codes the task pane knows how to fill.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ai/chat_completions.h"
#include "library/paper.h"

namespace vmr::service::cite {

// The most of an answer read: a template is one line.
inline constexpr std::size_t kMaxTemplateAnswerBytes = 4 * 1024;

// The chat messages asking for the template of `example`; `record`, when the example cites a paper
// of the library, gives the model that paper's fields so that it can tell the parts apart.
std::vector<ai::ChatMessage> template_prompt(const std::string& example,
                                             const std::optional<library::Paper>& record);

// The template in `answer` (its first non-empty line, without code fences or quotes), or nullopt when
// it names an unknown placeholder, carries a bracketed type code that is not one of the known codes,
// has unbalanced braces, has no placeholder at all, or is too long for one entry.
std::optional<std::string> checked_template(const std::string& answer);

}  // namespace vmr::service::cite
