// One block of text translated by the configured chat-completions model, checked for coverage and
// asked again when the answer does not cover its source.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ai/chat_completions.h"
#include "core/result.h"
#include "tasks/cancel_token.h"
#include "translation/coverage.h"

namespace vmr::service::translation {

inline constexpr const char* kIncompleteTranslation = "部分段落译文不完整，已停止翻译";

struct BlockAnswer {
  std::string text;
  std::int64_t tokens = 0;  // over every attempt
};

// The chat messages asking for a faithful translation of `source` into `target`.
std::vector<ai::ChatMessage> translation_prompt(std::string_view source, Target target);

// Up to `attempts` requests until an answer passes the coverage check. An error carries the
// user-facing reason (kIncompleteTranslation when no answer covered the source); `tokens_spent` counts
// the tokens of every attempt, passed or not.
vmr::Result<BlockAnswer> translate_block(const ai::ChatCompletions& chat, const std::string& model,
                                         std::string_view source, Target target,
                                         const tasks::CancelToken& cancel, std::int64_t& tokens_spent,
                                         int attempts = 2);

}  // namespace vmr::service::translation
