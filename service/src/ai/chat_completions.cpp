/*
 * Runs a streamed chat completion over libcurl, with retries. stream() serialises the request once
 * and calls attempt() until it succeeds, fails for good or runs out of tries. Inside an attempt
 * curl calls on_data(), which feeds the body to a CompletionStream that passes text to the sink,
 * and on_progress(), which watches for cancellation and silence. Both record in the Transfer
 * struct why they ended a transfer, and attempt() reads that before curl's own code. The error of
 * a failed attempt passes through without_key() before stream() returns it.
 */
#include "ai/chat_completions.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "ai/completion_stream.h"
#include "ai/extractive_summary.h"

namespace vmr::service::ai {
namespace {

using Clock = std::chrono::steady_clock;

// Checked before each append, so the stored text can pass this by one chunk.
constexpr std::size_t kMaxErrorBody = 64 * 1024;
constexpr std::chrono::milliseconds kMaxBackOff{30'000};

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What one transfer saw; the callbacks fill it.
struct Transfer {
  CURL* curl = nullptr;
  const TextSink* sink = nullptr;
  const tasks::CancelToken* cancel = nullptr;
  std::size_t max_bytes = 0;
  std::chrono::milliseconds idle_timeout{0};

  long status = 0;
  CompletionStream reader;
  std::string error_body;
  std::size_t bytes = 0;
  // Starts at construction, so connecting and waiting for the first byte count as idle time as
  // well.
  Clock::time_point last_data = Clock::now();
  bool cancelled = false;
  bool idle = false;
  bool too_long = false;
  std::int64_t estimated_tokens = 0;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* target) {
  auto& transfer = *static_cast<Transfer*>(target);
  const std::size_t length = size * count;
  transfer.last_data = Clock::now();
  if (transfer.status == 0) curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &transfer.status);
  // Counts raw bytes, stream framing and error bodies included, not just answer text.
  transfer.bytes += length;
  if (transfer.bytes > transfer.max_bytes) {
    transfer.too_long = true;
    return 0;  // ends the transfer with a write error
  }
  if (transfer.status != 200) {
    // Past the limit the error body is dropped but still accepted, so the transfer can end
    // normally and be judged by its status.
    if (transfer.error_body.size() < kMaxErrorBody) transfer.error_body.append(data, length);
    return length;
  }
  TextSink counted = [&transfer](std::string_view text) {
    transfer.estimated_tokens += approximate_tokens(text);
    return (*transfer.sink)(text);
  };
  CompletionStream::Step step = transfer.reader.feed(std::string_view(data, length), counted);
  // Returning 0 makes curl stop with a write error; attempt() then learns the reason from the
  // reader's step.
  return step == CompletionStream::Step::more || step == CompletionStream::Step::done ? length : 0;
}

// curl calls this about once a second even when no data moves, so silence and cancellation are
// noticed during a stall. A non-zero return aborts the transfer.
int on_progress(void* target, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(target);
  if (transfer.cancel->cancelled()) {
    transfer.cancelled = true;
    return 1;
  }
  if (Clock::now() - transfer.last_data > transfer.idle_timeout) {
    transfer.idle = true;
    return 1;
  }
  return 0;
}

// Trailing slashes go first, so a base ending in "/v1/" gets just "/chat/completions" and a bare
// host gets "/v1/chat/completions".
std::string endpoint_of(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (base.ends_with("/v1")) return base + "/chat/completions";
  return base + "/v1/chat/completions";
}

std::string with_detail(std::string text, const std::string& detail) {
  return detail.empty() ? text : text + "：" + detail;
}

}  // namespace

struct ChatCompletions::Attempt {
  enum class Kind { done, failed, retry, stopped } kind = Kind::failed;
  // May still hold an echoed API key; stream() strips it before returning the text.
  std::string error;
  Usage usage;
  std::chrono::milliseconds retry_after{0};
  bool any_text = false;
};

// settings_ must stay declared before endpoint_, whose initialiser reads the base URL from it
// after the move.
ChatCompletions::ChatCompletions(ProviderSettings settings)
    : settings_(std::move(settings)), endpoint_(endpoint_of(settings_.base_url)) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string ChatCompletions::without_key(std::string text) const {
  // An empty key would match at the same place after every replacement, and the loop would never
  // end.
  if (settings_.api_key.empty()) return text;
  for (std::size_t at = text.find(settings_.api_key); at != std::string::npos;
       at = text.find(settings_.api_key, at)) {
    text.replace(at, settings_.api_key.size(), "***");
  }
  return text;
}

vmr::Result<Usage> ChatCompletions::stream(const std::string& model, const std::vector<ChatMessage>& messages,
                                           const TextSink& sink, const tasks::CancelToken& cancel) const {
  nlohmann::json request = {{"model", model},
                            {"stream", true},
                            {"stream_options", {{"include_usage", true}}},
                            {"messages", nlohmann::json::array()}};
  std::int64_t prompt_tokens = 0;
  for (const ChatMessage& message : messages) {
    request["messages"].push_back({{"role", message.role}, {"content", message.content}});
    prompt_tokens += approximate_tokens(message.content);
  }
  // Invalid UTF-8 in a message becomes a replacement character; the default handler would throw.
  const std::string body = request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

  const int attempts = std::max(1, settings_.max_attempts);
  for (int number = 0;; ++number) {
    Attempt outcome = attempt(body, sink, cancel);
    switch (outcome.kind) {
      case Attempt::Kind::done:
        // An estimate covers just the answer up to here, so the prompt is added; a reported count
        // is used as it is.
        if (!outcome.usage.reported) outcome.usage.tokens += prompt_tokens;
        return outcome.usage;
      case Attempt::Kind::stopped:
        return vmr::Error{kRunStopped};
      case Attempt::Kind::failed:
        return vmr::Error{without_key(std::move(outcome.error))};
      case Attempt::Kind::retry:
        break;
    }
    // Once text has reached the sink, another attempt would repeat it, so the error is final.
    if (number + 1 >= attempts || outcome.any_text) return vmr::Error{without_key(std::move(outcome.error))};
    std::chrono::milliseconds wait = settings_.retry_base * (1 << std::min(number, 10));
    // With the defaults the waits are 1 s, then 2 s. A Retry-After of 10 s lengthens the first to
    // 10 s, while one of 120 s is cut to 30 s.
    wait = std::min(std::max(wait, outcome.retry_after), kMaxBackOff);
    if (cancel.wait_for(wait)) return vmr::Error{kRunStopped};
  }
}

ChatCompletions::Attempt ChatCompletions::attempt(const std::string& body, const TextSink& sink,
                                                  const tasks::CancelToken& cancel) const {
  Attempt outcome;
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return Attempt{Attempt::Kind::failed, "AI 服务请求无法创建", {}, {}, false};
  curl_slist* raw = curl_slist_append(nullptr, "Content-Type: application/json");
  std::unique_ptr<curl_slist, HeaderListDeleter> headers(raw);
  raw = curl_slist_append(headers.get(), "Accept: text/event-stream");
  if (!settings_.api_key.empty() && raw != nullptr) {
    const std::string authorization = "Authorization: Bearer " + settings_.api_key;
    raw = curl_slist_append(headers.get(), authorization.c_str());
  }
  if (raw == nullptr) return Attempt{Attempt::Kind::failed, "AI 服务请求无法创建", {}, {}, false};

  Transfer transfer;
  transfer.curl = curl.get();
  transfer.sink = &sink;
  transfer.cancel = &cancel;
  transfer.max_bytes = settings_.max_answer_bytes;
  transfer.idle_timeout = settings_.idle_timeout;
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, endpoint_.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  // curl keeps this pointer without copying the data, so body must live until the transfer ends.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.total_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "Vellumora-Service/1.0");
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  // Progress calls are off by default; without this line on_progress() would not run, and the idle
  // limit would have no effect.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  CURLcode code = curl_easy_perform(handle);
  // An empty body never reaches on_data(), so the status of, say, a bare 503 is read here.
  if (transfer.status == 0) curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &transfer.status);
  outcome.any_text = transfer.reader.any_text();

  using Kind = Attempt::Kind;
  auto ended = [&](Kind kind, std::string error) {
    outcome.kind = kind;
    outcome.error = std::move(error);
    return outcome;
  };
  // The recorded reasons come before curl's code, which shows these endings only as a callback
  // abort or a write error.
  if (transfer.cancelled || transfer.reader.step() == CompletionStream::Step::stopped) {
    return ended(Kind::stopped, kRunStopped);
  }
  if (transfer.too_long) return ended(Kind::failed, kProviderTooLong);
  if (transfer.idle) return ended(Kind::failed, "AI 服务长时间没有响应，已停止等待");
  if (transfer.reader.step() == CompletionStream::Step::failed) {
    return ended(Kind::failed, transfer.reader.error());
  }
  // A timeout before any response code is retried; one after it, caught below, is final.
  if (code == CURLE_OPERATION_TIMEDOUT && transfer.status == 0) return ended(Kind::retry, "AI 服务连接超时");
  if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST) {
    return ended(Kind::retry, "无法连接 AI 服务，请稍后再试");
  }
  if (code == CURLE_OPERATION_TIMEDOUT) return ended(Kind::failed, "AI 服务响应超时，已停止");
  const long status = transfer.status;
  if (status != 200 && status != 0) {
    const std::string detail = provider_error_text(transfer.error_body);
    const std::string code_text = std::to_string(status);
    if (status == 429) {
      curl_off_t seconds = 0;
      if (curl_easy_getinfo(handle, CURLINFO_RETRY_AFTER, &seconds) == CURLE_OK && seconds > 0) {
        // Has to be set before ended(), which returns a copy of outcome.
        outcome.retry_after = std::chrono::seconds(seconds);
      }
      return ended(Kind::retry, with_detail("AI 服务繁忙（" + code_text + "），请稍后再试", detail));
    }
    if (status >= 500) return ended(Kind::retry, with_detail("AI 服务出错（" + code_text + "）", detail));
    if (status == 401 || status == 403) {
      return ended(Kind::failed, with_detail("AI 服务拒绝了请求（" + code_text + "）", detail));
    }
    return ended(Kind::failed, with_detail("AI 服务返回了错误（" + code_text + "）", detail));
  }
  if (code != CURLE_OK && code != CURLE_WRITE_ERROR) return ended(Kind::failed, "AI 服务的连接中途断开");
  // A connection that closes cleanly before the reader is done still counts as broken, so a
  // cut-off answer is not reported as complete.
  if (transfer.reader.step() != CompletionStream::Step::done) {
    return ended(Kind::failed, "AI 服务的连接中途断开");
  }
  outcome.kind = Kind::done;
  std::optional<std::int64_t> reported = transfer.reader.reported_tokens();
  outcome.usage = reported ? Usage{*reported, true} : Usage{transfer.estimated_tokens, false};
  return outcome;
}

}  // namespace vmr::service::ai
