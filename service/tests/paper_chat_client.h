// Test helpers for paper chat: one user's conversations about one paper of a running service, with
// the answer stream read whole or left early, and the paper's own page texts to check quotes against.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ai_fixtures.h"
#include "library_client.h"

namespace vmr::service::testing {

// A paper with headed sections on three pages.
extern const std::vector<std::vector<std::string>> kChatPaper;

struct SendResult {
  int status = 0;
  std::string body;
  std::vector<Event> events;
  nlohmann::json detail() const;  // the JSON detail of a refusal
};

class PaperChatClient {
 public:
  PaperChatClient(RunningService& service, const LibraryClient& user, std::int64_t paper_id);

  std::string base() const;
  std::string conversation_path(const std::string& id) const { return base() + "/" + id; }
  // Creates a conversation and gives its id.
  std::string create(const std::string& title = "") const;
  nlohmann::json detail(const std::string& conversation) const;
  SendResult send(const std::string& conversation, const nlohmann::json& body) const;
  // Sends and leaves once the first event arrived; the status of the answer.
  int send_and_leave(const std::string& conversation, const nlohmann::json& body) const;
  LibraryAnswer cancel(const std::string& conversation, const std::string& request_id) const;
  // Waits until the answer of `request_id` is no longer pending; the answer message.
  nlohmann::json wait_answer(const std::string& conversation, const std::string& request_id,
                             std::chrono::milliseconds limit = std::chrono::seconds(15)) const;

 private:
  RunningService& service_;
  const LibraryClient& user_;
  std::int64_t paper_id_;
};

// A fresh random UUID text.
std::string new_request_id();
// {message, request_id, language}.
nlohmann::json question(const std::string& text, const std::string& request_id = new_request_id());
// The `done` message of a stream, or null.
nlohmann::json final_message(const std::vector<Event>& events);
// Fails the test unless each [n] in the content names a citation, each citation is used, and each
// quote is text of its page in `pages`.
void expect_grounded(const nlohmann::json& message, const std::vector<std::string>& pages);

}  // namespace vmr::service::testing
