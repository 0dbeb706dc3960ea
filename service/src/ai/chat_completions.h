// A client of an OpenAI-compatible chat-completions server (a hosted model, or a self-hosted server
// such as llama.cpp or vLLM): POST {base}/v1/chat/completions with "stream": true, read as server-sent
// events over libcurl.
//
// Bounded in every way: a connect timeout, an idle timeout (no byte for too long), a total timeout, a
// cap on the answer's size, and a few retries with growing back-off on 429 and 5xx (or when the
// server cannot be reached) while no text was passed on yet. A cancelled token stops the transfer
// within about a second. The API key is sent only in the Authorization header and never appears in
// an error text, even when the server echoes it. Thread-safe (each call has its own transfer).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "ai/catalog.h"
#include "ai/provider.h"

namespace vmr::service::ai {

struct ProviderSettings {
  // "https://api.example.com" or ".../v1"; empty when no provider is configured.
  std::string base_url;
  std::vector<ModelEntry> models;
  // From the environment only; empty for servers that need none.
  std::string api_key;
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds idle_timeout{90'000};
  std::chrono::milliseconds total_timeout{15 * 60'000};
  int max_attempts = 3;
  std::chrono::milliseconds retry_base{1'000};
  std::size_t max_answer_bytes = 8 * 1024 * 1024;
};

struct ChatMessage {
  std::string role;  // "system", "user" or "assistant"
  std::string content;
};

inline constexpr const char* kProviderTooLong = "AI 服务的回答超出长度上限，已停止";

class ChatCompletions {
 public:
  explicit ChatCompletions(ProviderSettings settings);

  // Streams the completion's text into `sink`. Usage is the server's count when it sends one, else
  // an estimate from the prompt and the answer.
  vmr::Result<Usage> stream(const std::string& model, const std::vector<ChatMessage>& messages,
                            const TextSink& sink, const tasks::CancelToken& cancel) const;

  const ProviderSettings& settings() const { return settings_; }

 private:
  struct Attempt;
  Attempt attempt(const std::string& body, const TextSink& sink, const tasks::CancelToken& cancel) const;
  std::string without_key(std::string text) const;

  ProviderSettings settings_;
  std::string endpoint_;
};

}  // namespace vmr::service::ai
