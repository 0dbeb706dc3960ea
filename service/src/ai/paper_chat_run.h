// One paper-chat answer as task-runner work: read the paper's text, gather the evidence, have the
// built-in engine or the chat model answer from it, then store how it ended and settle the allowance.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ai/chat_evidence.h"
#include "ai/chat_store.h"
#include "ai/paper_chat.h"

namespace vmr::service::ai {

inline constexpr const char* kAnswerFailed = "回答生成失败，请重试。";

struct ChatRun {
  PaperChat& chat;
  EventStream events;
  ChatSend send;
  std::int64_t user_id = 0;
  std::int64_t answer_id = 0;
  std::int64_t task_id = 0;
  std::int64_t hold_id = 0;

  // Set by the work; the runner calls ended() after work() on the same thread (or without work()
  // when the task never started), so no lock is needed.
  std::optional<FinalAnswer> result;
  std::int64_t tokens = 0;

  void work(const tasks::CancelToken& cancel);
  // Stores the answer (stopped when cancelled), charges or refunds, and ends the stream with it.
  void ended(const tasks::TaskEnd& end);

 private:
  void answer_extractively(const std::vector<Evidence>& evidence);
  void answer_with_model(const std::vector<Evidence>& evidence, const tasks::CancelToken& cancel);
  void fail(std::string message) { result = FinalAnswer{"error", std::move(message), {}, {}}; }
};

}  // namespace vmr::service::ai
