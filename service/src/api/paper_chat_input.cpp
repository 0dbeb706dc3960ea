/*
 * Turns the JSON body of a chat request into checked values, or into the first refusal met on the
 * way. A question passes through its text, its request id and then the attached passage, and the
 * result is handed out only when all three are accepted; the language can't refuse it. The length
 * limits on question and passage count code points, not bytes, so a Chinese character weighs the
 * same as a Latin letter.
 */
#include "api/paper_chat_input.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "ai/paper_chat.h"
#include "api/auth_input.h"
#include "library/text.h"

namespace vmr::service::api {

using http::Outcome;

namespace {

using nlohmann::json;

constexpr const char* kSelectionTooLarge = "请缩小原文选区：最多选择 4 页、12,000 个字符。";
constexpr const char* kBadSelection = "原文选区无效";

// The type test has to come first, because get throws on a string or null. A missing page reaches
// this as null and is refused, and so is 2.0, which JSON parsing stores as a float.
bool is_page(const json& value) { return value.is_number_integer() && value.get<std::int64_t>() >= 1; }

// An empty optional is a success and means "no passage": the member is absent or null, or its text
// is blank, in which case the pages aren't looked at. `text` is written only when a passage is
// returned.
http::Outcome<std::optional<json>> read_selection(const json& body, std::string& text) {
  auto member = body.find("selection");
  if (member == body.end() || member->is_null()) return std::optional<json>{};
  if (!member->is_object()) return http::bad_request(kBadSelection);
  Outcome<std::string> read = string_member(*member, "text", false);
  if (!read) return std::move(read).problem();
  if (library::trim(read.value()).empty()) return std::optional<json>{};
  if (library::code_points(read.value()) > ai::kMaxSelectionChars)
    return http::bad_request(kSelectionTooLarge);

  const json page = member->value("page", json());
  const json pages_member = member->value("pages", json::array());
  if (!is_page(page) || !pages_member.is_array()) return http::bad_request(kBadSelection);
  std::vector<std::int64_t> pages;
  for (const json& item : pages_member) {
    if (!is_page(item)) return http::bad_request(kBadSelection);
    pages.push_back(item.get<std::int64_t>());
  }
  // A passage without a page list lies on `page` alone: page 3 with no pages gives [3].
  if (pages.empty()) pages.push_back(page.get<std::int64_t>());
  std::sort(pages.begin(), pages.end());
  // unique drops only neighbouring duplicates, hence the sort before it. [5, 4, 4] becomes [4, 5]
  // and counts as two pages against the limit.
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  if (pages.size() > ai::kMaxSelectionPages) return http::bad_request(kSelectionTooLarge);
  // `page` must be the lowest page of the list: with [5, 4, 4], page 4 is accepted and page 5
  // refused.
  if (pages.front() != page.get<std::int64_t>()) return http::bad_request(kBadSelection);
  text = read.value();
  return std::optional<json>{json{{"text", read.value()}, {"page", pages.front()}, {"pages", pages}}};
}

}  // namespace

bool is_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const bool dash = at == 8 || at == 13 || at == 18 || at == 23;
    if (dash ? text[at] != '-' : std::isxdigit(static_cast<unsigned char>(text[at])) == 0) return false;
  }
  return true;
}

http::Outcome<std::string> read_request_id(const json& body) {
  Outcome<std::string> id = string_member(body, "request_id", true);
  if (!id) return std::move(id).problem();
  if (!is_uuid(id.value())) return http::bad_request(kBadRequestId);
  std::string lower = id.value();
  // Spellings of one UUID that differ only in letter case end up as the same id.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

http::Outcome<ChatQuestionInput> read_chat_question(const json& body, std::size_t max_question_chars) {
  Outcome<std::string> message = string_member(body, "message", false);
  if (!message) return std::move(message).problem();
  ChatQuestionInput input;
  input.question = std::string(library::trim(message.value()));
  if (input.question.empty()) return http::bad_request("请输入问题");
  if (library::code_points(input.question) > max_question_chars) {
    return http::bad_request("问题过长：最多 " + std::to_string(max_question_chars) + " 个字符");
  }
  Outcome<std::string> request_id = read_request_id(body);
  if (!request_id) return std::move(request_id).problem();
  input.request_id = std::move(request_id).value();
  Outcome<std::optional<json>> selection = read_selection(body, input.selection_text);
  if (!selection) return std::move(selection).problem();
  input.selection = std::move(selection).value();
  Outcome<std::string> language = string_member(body, "language", false);
  // A language that can't be read, or is anything but exactly "en", leaves this false instead of
  // failing the question.
  input.english = language && language.value() == "en";
  return input;
}

http::Outcome<std::string> read_conversation_title(const json& body) {
  Outcome<std::string> title = string_member(body, "title", false);
  if (!title) return std::move(title).problem();
  return std::string(library::first_code_points(library::clean_line(title.value()), ai::kMaxTitleChars));
}

}  // namespace vmr::service::api
