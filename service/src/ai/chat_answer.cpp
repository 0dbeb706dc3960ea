/*
 * Works on both sides of a chat answer from one numbered evidence list. answer_prompt() numbers
 * the excerpts from 1, read_model_reply() splits the model's reply into answer and follow-ups, and
 * ground_markers() maps the answer's markers back to the list, so the evidence must keep its order
 * between prompt and grounding. extractive_answer() needs no model and writes text and citations
 * in step. No state is kept between calls.
 */
#include "ai/chat_answer.h"

#include <algorithm>
#include <map>
#include <optional>

#include "common/trim.h"

namespace vmr::service::ai {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxSuggestions = 3;
constexpr std::size_t kMaxSuggestionBytes = 300;
constexpr std::string_view kOutOfScope = "OUT_OF_SCOPE";

// The numbers of a marker body such as "2" or "1, 3"; none when it is anything else.
std::optional<std::vector<int>> marker_numbers(std::string_view body) {
  std::vector<int> numbers;
  std::size_t at = 0;
  while (at < body.size()) {
    std::size_t digits = 0;
    int value = 0;
    while (at + digits < body.size() && body[at + digits] >= '0' && body[at + digits] <= '9' && digits < 5) {
      value = value * 10 + (body[at + digits] - '0');
      ++digits;
    }
    // The loop above reads at most five digits, so value cannot overflow, and a fifth digit marks
    // the number as too long: "1234" passes, "12345" makes the whole body no marker.
    if (digits == 0 || digits > 4) return std::nullopt;
    numbers.push_back(value);
    at += digits;
    while (at < body.size() && body[at] == ' ') ++at;
    if (at == body.size()) break;
    if (body.substr(at).starts_with(",")) {
      ++at;
    } else if (body.substr(at).starts_with("，")) {
      at += std::string_view("，").size();
    } else {
      return std::nullopt;
    }
    while (at < body.size() && body[at] == ' ') ++at;
  }
  if (numbers.empty()) return std::nullopt;
  return numbers;
}

// "[n]". Built by appending: the compiler's -Wrestrict misreads `"[" + std::to_string(n)`.
std::string marker(int id) {
  std::string text(1, '[');
  text += std::to_string(id);
  text += ']';
  return text;
}

json citation(const Evidence& evidence, int id) {
  return json{{"id", std::to_string(id)},
              {"page", evidence.passage.page},
              {"quote", evidence.quote},
              {"section", evidence.section}};
}

// Steps back over UTF-8 continuation bytes so that no character is cut in half: with max 300 and a
// three-byte character at bytes 298 to 300, the result has 298 bytes.
std::string cut(std::string_view text, std::size_t max) {
  if (text.size() <= max) return std::string(text);
  while (max > 0 && (static_cast<unsigned char>(text[max]) & 0xC0) == 0x80) --max;
  return std::string(text.substr(0, max));
}

// "1. Question", "- Question", "? Question" give "Question".
std::string without_bullet(std::string_view line) {
  line = common::trim(line);
  std::size_t at = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
  // The number goes only when '.' or ')' follows it, so "2024 results" keeps its year.
  if (at > 0 && at < line.size() && (line[at] == '.' || line[at] == ')')) line.remove_prefix(at + 1);
  if (!line.empty() && (line[0] == '-' || line[0] == '*' || line[0] == '?')) line.remove_prefix(1);
  return std::string(common::trim(line));
}

}  // namespace

GroundedAnswer ground_markers(std::string_view text, const std::vector<Evidence>& evidence) {
  GroundedAnswer answer;
  std::map<int, int> renumbered;  // evidence number -> citation id
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t close = text[at] == '[' ? text.find(']', at) : std::string_view::npos;
    std::optional<std::vector<int>> numbers;
    // A bracket that is no marker is copied one byte at a time, so a marker nested in it is still
    // found: in "[see [1]]" the first '[' is plain text and "[1]" is read later.
    if (close != std::string_view::npos && close - at <= 40)
      numbers = marker_numbers(text.substr(at + 1, close - at - 1));
    if (!numbers) {
      answer.content += text[at++];
      continue;
    }
    std::string markers;
    for (int number : *numbers) {
      if (number < 1 || static_cast<std::size_t>(number) > evidence.size()) continue;
      // try_emplace leaves a known number's id alone. With three pieces of evidence, "[3] [1] [3]"
      // becomes "[1] [2] [1]", and the citations are evidence 3, then 1.
      auto [entry, added] = renumbered.try_emplace(number, static_cast<int>(renumbered.size()) + 1);
      if (added)
        answer.citations.push_back(citation(evidence[static_cast<std::size_t>(number) - 1], entry->second));
      markers += marker(entry->second);
    }
    // When no number of the marker survives, one space before it goes too: with three pieces of
    // evidence, "shown [7]." becomes "shown.".
    if (markers.empty() && answer.content.ends_with(' ')) answer.content.pop_back();
    answer.content += markers;
    at = close + 1;
  }
  return answer;
}

GroundedAnswer extractive_answer(const std::vector<Evidence>& evidence, AnswerLanguage language) {
  GroundedAnswer answer;
  answer.content =
      language == AnswerLanguage::en
          ? "> Extractive answer from the built-in engine: every line below is quoted word for "
            "word from the paper with its source; the engine does not rephrase or add anything.\n\n"
            "The passages of the paper that bear most on the question:\n\n"
          : "> 本回答由内置抽取式引擎生成：以下每一条均逐字摘自论文原文并标注出处，引擎不改写、"
            "不补充任何内容。\n\n与问题最相关的原文依据：\n\n";
  int id = 0;
  // The id counts along with the evidence, so marker and citation agree without ground_markers();
  // empty evidence leaves just the introductory note.
  for (const Evidence& item : evidence) {
    ++id;
    answer.content += "- " + item.quote + " " + marker(id) + "\n";
    answer.citations.push_back(citation(item, id));
  }
  return answer;
}

std::string refusal_text(AnswerLanguage language) {
  return language == AnswerLanguage::en
             ? "This question lies outside what the paper discusses, so it cannot be answered from the "
               "paper's text. Please ask about its content, methods or results."
             : "这个问题超出了本文讨论的范围，无法依据论文原文回答。请围绕论文的内容、方法或结果提问。";
}

json extractive_suggestions(const std::vector<Evidence>& evidence, AnswerLanguage language) {
  json suggestions = json::array();
  std::vector<std::string> seen;
  for (const Evidence& item : evidence) {
    if (item.section.empty() || std::find(seen.begin(), seen.end(), item.section) != seen.end()) continue;
    seen.push_back(item.section);
    suggestions.push_back(language == AnswerLanguage::en
                              ? "What else does the section \"" + item.section + "\" say?"
                              : "「" + item.section + "」一节还讲了哪些要点？");
    // Two sections at most, so that with the fixed question below there are never more than three
    // suggestions.
    if (suggestions.size() == 2) break;
  }
  suggestions.push_back(language == AnswerLanguage::en ? "What are the limitations of this study?"
                                                       : "这项研究有哪些局限？");
  return suggestions;
}

std::vector<ChatMessage> answer_prompt(const ChatQuestion& question, const std::vector<Evidence>& evidence) {
  std::string system =
      "You answer questions about one scientific paper using only the numbered excerpts of it given "
      "below; never use outside knowledge and never invent content. After each statement cite the "
      "excerpt it rests on as [n], using only the numbers given. If the excerpts do not answer the "
      "question or it is not about this paper, reply with exactly OUT_OF_SCOPE and nothing else. "
      "Write Markdown. After the answer put a line with only --- and then at most 3 short follow-up "
      "questions about the paper, one per line.";
  system +=
      question.language == AnswerLanguage::en ? " Answer in English." : " Answer in simplified Chinese.";
  std::string user = "Excerpts:\n";
  int id = 0;
  for (const Evidence& item : evidence) {
    user += marker(++id);
    user += " (page " + std::to_string(item.passage.page);
    if (!item.section.empty()) user += ", " + item.section;
    // The model gets the full passage, while citation() gives the reader evidence.quote.
    user += ") " + item.passage.quote + "\n";
  }
  if (!question.selection.empty())
    user += "\nThe reader selected this passage:\n" + question.selection + "\n";
  user += "\nQuestion: " + question.question;
  return {ChatMessage{"system", std::move(system)}, ChatMessage{"user", std::move(user)}};
}

ModelReply read_model_reply(std::string_view reply) {
  ModelReply read;
  std::string_view text = common::trim(reply);
  // Text after the word is ignored; answer and suggestions stay empty.
  if (text.starts_with(kOutOfScope)) {
    read.out_of_scope = true;
    return read;
  }
  // The last rule counts, so an earlier one stays part of the answer. A reply of the lines "A
  // [1].", "---", "1. Why?" and "- How?" gives the answer "A [1]." and the suggestions "Why?" and
  // "How?". Without a rule the tail is empty and there are no suggestions.
  std::size_t rule = text.rfind("\n---");
  std::string_view tail;
  if (rule != std::string_view::npos) {
    tail = text.substr(rule + 4);
    text = text.substr(0, rule);
  }
  read.answer = std::string(common::trim(text));
  for (std::size_t at = 0; at < tail.size();) {
    std::size_t end = tail.find('\n', at);
    if (end == std::string_view::npos) end = tail.size();
    std::string line = without_bullet(tail.substr(at, end - at));
    // A rule longer than three dashes leaves its extra dashes at the start of the tail; this test
    // keeps them from becoming a suggestion.
    if (!line.empty() && line.find_first_not_of('-') != std::string::npos &&
        read.suggestions.size() < kMaxSuggestions) {
      read.suggestions.push_back(cut(line, kMaxSuggestionBytes));
    }
    at = end + 1;
  }
  return read;
}

}  // namespace vmr::service::ai
