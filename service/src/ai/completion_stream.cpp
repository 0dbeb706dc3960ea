/*
 * Turns the byte stream of a chat completion into pieces of text for a sink. feed gathers bytes
 * into lines and `data:` lines into one event; a blank line hands the event to dispatch, which
 * reads the JSON, updates the counters and calls the sink. The step kept in the object ties the
 * calls together: once it leaves `more`, further bytes change nothing, so one object serves one
 * answer.
 */
#include "ai/completion_stream.h"

#include <nlohmann/json.hpp>

namespace vmr::service::ai {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxErrorText = 200;

// `text` cut to at most `max` bytes without splitting a UTF-8 character.
std::string cut(std::string text, std::size_t max) {
  if (text.size() <= max) return text;
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  // The ellipsis is added after the cut and takes three more bytes, so a limit of 200 can give
  // 203.
  text.resize(end);
  return text + "…";
}

std::string message_of(const json& error) {
  if (error.is_string()) return cut(error.get<std::string>(), kMaxErrorText);
  if (error.is_object()) {
    const json& message = error.value("message", json());
    if (message.is_string()) return cut(message.get<std::string>(), kMaxErrorText);
  }
  return {};
}

// A total of zero or more is preferred; otherwise both parts are needed: 120 prompt and 30
// completion tokens give 150, while 120 alone gives nothing.
std::optional<std::int64_t> tokens_of(const json& usage) {
  if (!usage.is_object()) return std::nullopt;
  const json& total = usage.value("total_tokens", json());
  if (total.is_number_integer() && total.get<std::int64_t>() >= 0) return total.get<std::int64_t>();
  const json& prompt = usage.value("prompt_tokens", json());
  const json& completion = usage.value("completion_tokens", json());
  if (prompt.is_number_integer() && completion.is_number_integer()) {
    std::int64_t sum = prompt.get<std::int64_t>() + completion.get<std::int64_t>();
    if (sum >= 0) return sum;
  }
  return std::nullopt;
}

}  // namespace

CompletionStream::Step CompletionStream::feed(std::string_view bytes, const TextSink& sink) {
  for (char c : bytes) {
    // Tested at each byte, as dispatch may end the answer in the middle of a buffer.
    if (step_ != Step::more) return step_;
    if (c != '\n') {
      line_ += c;
      continue;
    }
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    if (line_.empty()) {
      // A blank line with no data before it, as after a keep-alive comment, is no event.
      if (has_data_) dispatch(sink);
    } else if (line_.starts_with("data:")) {
      std::string_view value = std::string_view(line_).substr(5);
      if (value.starts_with(' ')) value.remove_prefix(1);
      // Several data lines of one event are joined by a newline.
      if (has_data_) data_ += '\n';
      data_ += value;
      has_data_ = true;
    }  // comments (":") and other fields (event:, id:, retry:) carry nothing read here
    line_.clear();
  }
  return step_;
}

CompletionStream::Step CompletionStream::dispatch(const TextSink& sink) {
  std::string data = std::move(data_);
  data_.clear();
  has_data_ = false;
  if (data == "[DONE]") return step_ = Step::done;
  json chunk = json::parse(data, nullptr, false);
  if (chunk.is_discarded() || !chunk.is_object()) return fail(kProviderGarbled);
  if (chunk.contains("error")) {
    std::string message = message_of(chunk.at("error"));
    return fail(message.empty() ? std::string("AI 服务出错") : "AI 服务出错：" + message);
  }
  // A chunk without usable usage keeps the earlier count.
  if (std::optional<std::int64_t> tokens = tokens_of(chunk.value("usage", json())); tokens) {
    reported_tokens_ = tokens;
  }
  const json& choices = chunk.value("choices", json::array());
  if (!choices.is_array()) return fail(kProviderGarbled);
  // A chunk may carry usage alone, so an empty list is no error; this is why usage is read first.
  if (choices.empty()) return step_;
  const json& first = choices.front();
  if (!first.is_object()) return fail(kProviderGarbled);
  const json& delta = first.value("delta", json::object());
  if (!delta.is_object()) return fail(kProviderGarbled);
  const json& content = delta.value("content", json());
  if (content.is_string() && !content.get_ref<const std::string&>().empty()) {
    const std::string& text = content.get_ref<const std::string&>();
    any_text_ = true;
    // Counted before the sink is called, so a piece at which the sink stops is included.
    text_bytes_ += static_cast<std::int64_t>(text.size());
    if (!sink(text)) return step_ = Step::stopped;
  } else if (!content.is_null() && !content.is_string()) {
    return fail(kProviderGarbled);
  }
  return step_;
}

CompletionStream::Step CompletionStream::fail(std::string message) {
  error_ = std::move(message);
  return step_ = Step::failed;
}

std::string provider_error_text(std::string_view body) {
  json answer = json::parse(body, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) return {};
  return message_of(answer.value("error", json()));
}

}  // namespace vmr::service::ai
