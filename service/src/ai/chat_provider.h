// The OpenAI-compatible provider: the engine's requests as chat prompts built from the paper's own
// text, answered by the configured chat-completions server.
#pragma once

#include "ai/chat_completions.h"
#include "ai/provider.h"

namespace vmr::service::ai {

// At most this much of the paper's text goes into one prompt (about 12 000 tokens of English).
inline constexpr std::size_t kMaxPromptPaperBytes = 48 * 1024;

class ChatProvider final : public Provider {
 public:
  explicit ChatProvider(ProviderSettings settings) : client_(std::move(settings)) {}

  std::vector<ModelEntry> models() const override { return client_.settings().models; }
  vmr::Result<Usage> summarize(const SummaryRequest& request, const TextSink& sink,
                               const tasks::CancelToken& cancel) override;

  const ChatCompletions& client() const { return client_; }

 private:
  ChatCompletions client_;
};

// The chat messages asking for a summary of `request.passages` in `request.mode`: the paper's text
// with page markers, cut at kMaxPromptPaperBytes.
std::vector<ChatMessage> summary_prompt(const SummaryRequest& request);

}  // namespace vmr::service::ai
