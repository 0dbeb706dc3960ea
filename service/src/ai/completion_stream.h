// Reading the server-sent events of an OpenAI-compatible chat completion ("stream": true): each
// "data:" event is a JSON chunk whose choices[0].delta.content carries the next piece of text, a
// chunk may carry `usage`, and "data: [DONE]" ends the answer. Bytes may arrive cut anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ai/provider.h"

namespace vmr::service::ai {

inline constexpr const char* kProviderGarbled = "AI 服务返回了无法识别的内容";

class CompletionStream {
 public:
  enum class Step {
    more,     // keep feeding
    done,     // [DONE] was read; later bytes are ignored
    failed,   // a chunk was not JSON, or the server sent an error: see error()
    stopped,  // the sink asked to stop
  };

  // Reads `bytes`, handing each piece of text to `sink` in order.
  Step feed(std::string_view bytes, const TextSink& sink);

  Step step() const { return step_; }
  bool any_text() const { return any_text_; }
  // The total tokens when the server reported usage.
  std::optional<std::int64_t> reported_tokens() const { return reported_tokens_; }
  const std::string& error() const { return error_; }
  // The answer's text so far (for estimating tokens when no usage is reported).
  std::int64_t text_bytes() const { return text_bytes_; }

 private:
  Step dispatch(const TextSink& sink);
  Step fail(std::string message);

  std::string line_;
  std::string data_;
  bool has_data_ = false;
  Step step_ = Step::more;
  bool any_text_ = false;
  std::int64_t text_bytes_ = 0;
  std::optional<std::int64_t> reported_tokens_;
  std::string error_;
};

// The text of an error answer's body ({"error": {"message": ...}}), at most 200 bytes of it; empty
// when there is none.
std::string provider_error_text(std::string_view body);

}  // namespace vmr::service::ai
