// Turning evidence into a paper-chat answer: the built-in engine's extractive answer, the prompt for
// a chat model and the reading of its reply, and the check that ties every citation marker of an
// answer to a real piece of evidence.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "ai/chat_completions.h"
#include "ai/chat_evidence.h"

namespace vmr::service::ai {

enum class AnswerLanguage { zh, en };

struct GroundedAnswer {
  std::string content;
  nlohmann::json citations = nlohmann::json::array();  // ChatCitation records, ids "1".."n"
};

// Keeps the markers [n] of `text` that name one of `evidence` (1-based) and drops the others (a
// model's [7] when only 3 exist); "[1, 2]" counts as [1][2]. The kept markers are numbered 1, 2, ...
// in order of first use, and exactly the evidence they name becomes the citations.
GroundedAnswer ground_markers(std::string_view text, const std::vector<Evidence>& evidence);

// The built-in engine's answer: the best sentences of the evidence word for word, each cited, under
// a note that says it is extractive.
GroundedAnswer extractive_answer(const std::vector<Evidence>& evidence, AnswerLanguage language);

// The answer to a question outside the paper.
std::string refusal_text(AnswerLanguage language);

// Follow-up questions for an extractive answer: about the sections its evidence comes from.
nlohmann::json extractive_suggestions(const std::vector<Evidence>& evidence, AnswerLanguage language);

struct ChatQuestion {
  std::string question;
  std::string selection;  // the attached passage, or empty
  AnswerLanguage language = AnswerLanguage::zh;
};

// The messages asking a model to answer from the numbered evidence only.
std::vector<ChatMessage> answer_prompt(const ChatQuestion& question, const std::vector<Evidence>& evidence);

struct ModelReply {
  bool out_of_scope = false;
  std::string answer;                    // with the model's own markers
  std::vector<std::string> suggestions;  // at most 3
};
// Reads a model's reply to answer_prompt(): the answer, the follow-ups after its "---" line, or the
// out-of-scope word.
ModelReply read_model_reply(std::string_view reply);

}  // namespace vmr::service::ai
