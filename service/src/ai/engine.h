// The AI engine: the models on offer, and AI runs started for a user, each metered through the
// allowance and carried out on the task runner, apart from the HTTP threads.
//
// A run holds allowance units when it starts; it is charged what it used once its result is stored,
// and refunded when it fails, is cancelled, or its client goes away (the closed stream cancels the
// task). Its ai_tasks row goes from 'running' to how it ended. Thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/user.h"
#include "ai/builtin_provider.h"
#include "ai/catalog.h"
#include "ai/chat_provider.h"
#include "ai/engine_settings.h"
#include "ai/event_stream.h"
#include "ai/paper_chat.h"
#include "ai/paper_texts.h"
#include "common/clock.h"
#include "db/database.h"
#include "http/problem.h"
#include "http/push_stream.h"
#include "membership/allowance.h"
#include "tasks/task_runner.h"

namespace vmr::service::ai {

class AiEngine {
 public:
  // References must outlive this object; it must go before them (its runner stops first).
  AiEngine(db::Database& database, const common::Clock& clock, membership::Allowance& allowance,
           std::unique_ptr<PaperTexts> texts, tasks::RunnerLimits limits, EngineSettings settings = {});

  // The configured provider's models first (the default choice), then the built-in engine.
  std::vector<ModelEntry> models() const;

  // Starts a summary of the user's paper; its events go to the returned stream. 400 for an unknown
  // mode or model or a model that cannot read images for a mode that needs it, 404 for a paper that
  // is not the user's, 402 without allowance, 429 when the user or the runner is busy.
  http::Outcome<std::shared_ptr<http::PushStream>> start_summary(const accounts::User& user,
                                                                 std::int64_t paper_id,
                                                                 const std::string& model,
                                                                 const std::string& mode);

  // Reads and indexes the paper's text soon, on the runner behind every AI task, so that its first
  // use is fast. Best effort: when the runner is busy the text is read on first use instead.
  void index_soon(std::int64_t user_id, std::int64_t paper_id);

  // A short answer of the configured provider to `messages`, from the user's preferred model when the
  // provider offers it, else its first: at most `max_bytes` of text within `timeout`, read on the
  // calling thread. Nullopt without a configured provider; an error when it failed or said too much.
  std::optional<vmr::Result<std::string>> ask_provider(const accounts::User& user,
                                                       const std::vector<ChatMessage>& messages,
                                                       std::size_t max_bytes,
                                                       std::chrono::milliseconds timeout) const;

  // The model that answers the user's questions: the preferred one when it is on offer, else the
  // default choice.
  std::string chat_model(const accounts::User& user) const;
  PaperChat& chat() { return chat_answers_; }

  // At start-up: tasks a previous process left running become interrupted, and chat answers they
  // left pending end as errors.
  vmr::Result<int> interrupt_abandoned();

  PaperTexts& texts() { return *texts_; }
  // For other kinds of AI work (full-text translation): the runner every AI task shares, the allowance,
  // and the configured chat-completions client (null with the built-in engine only).
  tasks::TaskRunner& runner() { return runner_; }
  membership::Allowance& allowance() { return allowance_; }
  db::Database& database() { return database_; }
  const common::Clock& clock() const { return clock_; }
  const ChatCompletions* chat_client() const { return chat_ ? &chat_->client() : nullptr; }
  // The model a user's AI work goes to on the configured provider: the preferred one when it is
  // offered there, else the provider's first; empty without a provider.
  std::string provider_model(const accounts::User& user) const;

 private:
  Provider& provider_of(const std::string& model);
  http::Outcome<std::string> choose_model(const accounts::User& user, const std::string& requested,
                                          bool needs_vision) const;

  db::Database& database_;
  const common::Clock& clock_;
  membership::Allowance& allowance_;
  std::unique_ptr<PaperTexts> texts_;
  BuiltinProvider builtin_;
  std::unique_ptr<ChatProvider> chat_;  // null without a configured provider
  KeepAlive keep_alive_;
  PaperChat chat_answers_;  // uses the runner below, which stops first
  // Last: destroyed first, so that no task outlives what it uses.
  tasks::TaskRunner runner_;
};

}  // namespace vmr::service::ai
