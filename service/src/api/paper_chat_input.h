// Reading the paper-chat requests: the question with its request id and attached passage, the stop
// request, the title of a new conversation. Refusals are 400s whose detail the chat panel shows.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "http/problem.h"

namespace vmr::service::api {

inline constexpr const char* kBadRequestId = "请求编号无效";

struct ChatQuestionInput {
  std::string question;  // trimmed
  std::string request_id;
  std::optional<nlohmann::json> selection;  // {text, page, pages}, or none when absent or blank
  std::string selection_text;
  bool english = false;
};

// True for a UUID in its text form (8-4-4-4-12 hexadecimal digits).
bool is_uuid(std::string_view text);

http::Outcome<ChatQuestionInput> read_chat_question(const nlohmann::json& body,
                                                    std::size_t max_question_chars);
http::Outcome<std::string> read_request_id(const nlohmann::json& body);
// The trimmed title, cut to its first 64 characters.
http::Outcome<std::string> read_conversation_title(const nlohmann::json& body);

}  // namespace vmr::service::api
