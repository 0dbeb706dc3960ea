// The stored conversations of paper chat and their messages. Every call is scoped to the user and the
// paper, so a conversation of someone else is simply not found. Messages are ChatMessage records: a
// question and its answer share a request id; an answer is 'pending' until its run stores how it ended.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/result.h"
#include "db/database.h"

namespace vmr::service::ai {

struct ConversationKey {
  std::int64_t user_id = 0;
  std::int64_t paper_id = 0;
  std::int64_t conversation_id = 0;
};

vmr::Result<nlohmann::json> create_conversation(db::Database& database, std::int64_t user_id,
                                                std::int64_t paper_id, const std::string& title,
                                                std::int64_t now);
// Newest first.
vmr::Result<nlohmann::json> list_conversations(db::Database& database, std::int64_t user_id,
                                               std::int64_t paper_id);
// {conversation, messages}; none when the conversation is not the user's or not of this paper.
vmr::Result<std::optional<nlohmann::json>> conversation_detail(db::Database& database,
                                                               const ConversationKey& key);

enum class Removal { removed, not_found, answering };
// Refused (answering) while an answer of the conversation is pending.
vmr::Result<Removal> remove_conversation(db::Database& database, const ConversationKey& key);

struct NewQuestion {
  ConversationKey key;
  std::string content;
  std::optional<nlohmann::json> selection;  // ChatSelection
  std::string request_id;
  std::int64_t task_id = 0;
};

enum class Asking { stored, not_found, duplicate, answering };
struct Asked {
  Asking outcome = Asking::stored;
  std::int64_t answer_id = 0;  // the pending answer, when stored
};
// Stores the question and its pending answer in one transaction and touches the conversation.
// Refused when the request id was used before or the conversation is still answering another.
vmr::Result<Asked> store_question(db::Database& database, const NewQuestion& question, std::int64_t now);

struct FinalAnswer {
  std::string status;  // complete, refused, stopped or error
  std::string content;
  nlohmann::json citations = nlohmann::json::array();
  nlohmann::json suggestions = nlohmann::json::array();
};
// Stores how a pending answer ended and returns the message as it now stands (an answer that had
// already ended is left as it was).
vmr::Result<nlohmann::json> finish_answer(db::Database& database, std::int64_t answer_id,
                                          const FinalAnswer& answer, std::int64_t now);

struct AnswerRef {
  std::int64_t id = 0;
  bool pending = false;
};
// The answer of `request_id` in the conversation.
vmr::Result<std::optional<AnswerRef>> find_answer(db::Database& database, const ConversationKey& key,
                                                  const std::string& request_id);

// Questions the user has put about the paper: the chat tasks that ran or run, whether or not their
// conversation was deleted since.
vmr::Result<std::int64_t> questions_asked(db::Database& database, std::int64_t user_id,
                                          std::int64_t paper_id);

// At start-up: answers a previous process left pending end as errors.
vmr::Result<int> interrupt_pending_answers(db::Database& database);

}  // namespace vmr::service::ai
