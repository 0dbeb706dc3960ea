// Paper chat: questions about one paper answered from its own text with checked citations.
//
// A question is stored with a pending answer before its event stream starts; the answer is produced
// on the AI task runner, not on the HTTP thread, so it is finished and stored even when the client
// goes away (the stream only watches). A stop cancels the run: the answer becomes 'stopped' and its
// allowance hold is refunded. Each answer is an AI task metered like every other. Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "accounts/user.h"
#include "ai/chat_completions.h"
#include "ai/chat_store.h"
#include "ai/event_stream.h"
#include "ai/paper_texts.h"
#include "common/clock.h"
#include "db/database.h"
#include "http/problem.h"
#include "http/push_stream.h"
#include "membership/allowance.h"
#include "tasks/task_runner.h"

namespace vmr::service::ai {

inline constexpr std::size_t kMaxQuestionChars = 2000;
inline constexpr std::size_t kMaxSelectionChars = 12'000;
inline constexpr std::size_t kMaxSelectionPages = 4;
inline constexpr std::size_t kMaxTitleChars = 64;

struct ChatSend {
  ConversationKey key;
  std::string question;                     // trimmed, within kMaxQuestionChars
  std::optional<nlohmann::json> selection;  // ChatSelection, checked
  std::string selection_text;
  std::string request_id;  // a UUID
  bool english = false;
  std::string model;
};

struct ChatFacilities {
  db::Database& database;
  const common::Clock& clock;
  membership::Allowance& allowance;
  PaperTexts& texts;
  KeepAlive& keep_alive;
  tasks::TaskRunner& runner;
  const ChatCompletions* completions = nullptr;  // null without a configured provider
};

class PaperChat {
 public:
  // The facilities must outlive this object, and the runner must stop before it goes.
  explicit PaperChat(ChatFacilities facilities) : facilities_(facilities) {}

  // Starts answering; the question and its pending answer are stored when this returns a stream.
  // 404 for a conversation that is not the user's, 409 for a used request id or a conversation
  // still answering, 403 over the plan's questions per paper, 402 without allowance, 429 when busy.
  http::Outcome<std::shared_ptr<http::PushStream>> send(const accounts::User& user, const ChatSend& send);
  // Stops the answer of `request_id`: 404 when the conversation holds none; an ended one is left.
  http::Outcome<bool> cancel(const ConversationKey& key, const std::string& request_id);

 private:
  friend struct ChatRun;
  void forget(std::int64_t answer_id);

  ChatFacilities facilities_;
  std::mutex mutex_;
  std::map<std::int64_t, tasks::TaskId> running_;  // answer id -> its task on the runner
};

}  // namespace vmr::service::ai
