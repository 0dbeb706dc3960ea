/*
 * Performs an HTTP request on a worker thread with libcurl and hands the answer over piece by
 * piece. `run` makes one request per hop and follows redirects itself; meanwhile the `TransferIo`
 * callbacks parse the head, publish it once it belongs to a final answer, and queue the body
 * chunks. The reading side takes head and chunks under the same mutex, and taking chunks makes
 * room for a worker held up by a full buffer. Each way out of `run` goes through `finish`.
 */
#include "http/transfer.h"

#include <curl/curl.h>

#include <array>
#include <charconv>

namespace vmr {
namespace {

constexpr int kMaxRedirects = 20;
constexpr std::array kRedirectStatuses{301L, 302L, 303L, 307L, 308L};

struct CurlDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyPtr = std::unique_ptr<CURL, CurlDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, CurlDeleter>;

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

bool is_redirect(long status) {
  for (long code : kRedirectStatuses)
    if (code == status) return true;
  return false;
}

}  // namespace

// The state of one hop (one curl_easy_perform) as libcurl's callbacks see it.
struct TransferIo {
  Transfer& transfer;
  std::string url;
  ResponseHead head;
  bool in_head = true;
  bool redirecting = false;
  std::string location;

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto& io = *static_cast<TransferIo*>(self);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {  // a new response (after 1xx or within a hop)
      io.head = ResponseHead{};
      io.in_head = true;
      const auto first_space = line.find(' ');
      if (first_space != std::string_view::npos) {
        const std::string_view rest = line.substr(first_space + 1);
        // "HTTP/1.1 404 Not Found" gives status 404 and text "Not Found"; without a parsable
        // number the status stays 0.
        std::from_chars(rest.data(), rest.data() + rest.size(), io.head.status);
        const auto second_space = rest.find(' ');
        if (second_space != std::string_view::npos) io.head.status_text = trim(rest.substr(second_space + 1));
      }
    } else if (trim(line).empty()) {
      io.in_head = false;
      const long status = io.head.status;
      // 101 counts as final, because no further HTTP head follows it.
      if (status >= 100 && status < 200 && status != 101) return line.size();  // interim answer
      // A redirect status without a Location cannot be followed, so it is delivered as an ordinary
      // answer.
      io.redirecting = is_redirect(status) && !io.location.empty();
      if (!io.redirecting) {
        io.head.url = io.url;
        io.transfer.publish_head(io.head);
      }
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      std::string name = trim(line.substr(0, colon));
      std::string value = trim(line.substr(colon + 1));
      // Header names are case-insensitive, and HTTP/2 sends them in lower case.
      if (curl_strequal(name.c_str(), "location")) io.location = value;
      io.head.headers.emplace_back(std::move(name), std::move(value));
    }
    return line.size();
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto& io = *static_cast<TransferIo*>(self);
    // Claiming the whole size drops a redirect's body without libcurl treating it as a write
    // error.
    if (io.redirecting) return size * count;
    return io.transfer.push_chunk(std::string(data, size * count)) ? size * count : 0;
  }

  // libcurl also calls this while no data arrives, so a stalled hop can be cancelled; non-zero
  // aborts it.
  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<TransferIo*>(self)->transfer.cancelled() ? 1 : 0;
  }
};

void Transfer::cancel() {
  cancelled_ = true;
  // Taking the mutex keeps the wake-up from falling between a worker's check of the flag and its
  // wait, which would leave it asleep.
  std::lock_guard lock(mutex_);
  drained_.notify_all();
}

void Transfer::publish_head(ResponseHead head) {
  {
    std::lock_guard lock(mutex_);
    head_ = std::move(head);
  }
  // Called after the lock is released, so that the callback may itself call `head()` or
  // `take_chunks()`.
  notify_();
}

bool Transfer::push_chunk(std::string chunk) {
  {
    std::unique_lock lock(mutex_);
    // The limit is tested before adding, so one chunk may overshoot it: with 4194303 bytes
    // buffered, a 16384-byte chunk still goes in.
    drained_.wait(lock, [&] { return buffered_ < kMaxBuffered || cancelled_; });
    if (cancelled_) return false;
    buffered_ += chunk.size();
    chunks_.push_back(std::move(chunk));
  }
  notify_();
  return true;
}

// Sets flag and error under one lock, so a reader that sees `finished()` also sees the error.
// Queued chunks stay and can still be taken afterwards.
void Transfer::finish(std::optional<std::string> error) {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
    error_ = std::move(error);
  }
  notify_();
}

std::optional<ResponseHead> Transfer::head() const {
  std::lock_guard lock(mutex_);
  return head_;
}

std::optional<std::string> Transfer::take_chunks() {
  std::lock_guard lock(mutex_);
  if (chunks_.empty()) return std::nullopt;
  std::string joined;
  joined.reserve(buffered_);
  for (const std::string& chunk : chunks_) joined += chunk;
  chunks_.clear();
  buffered_ = 0;
  drained_.notify_all();
  return joined;
}

bool Transfer::finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

std::optional<std::string> Transfer::failure() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void Transfer::run(std::shared_ptr<const HttpScope> scope, const std::function<void()>& notify) {
  notify_ = notify;
  std::string url = request_.url;
  std::string method = request_.method;
  std::optional<std::string> body = request_.body;

  SlistPtr headers;
  for (const auto& [name, value] : request_.headers) {
    // libcurl sends a header with an empty value only when written as "Name;"; "Name:" would
    // remove it instead.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    // `release` comes first because append usually returns the same list head, which `reset` would
    // otherwise free.
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  }
  // libcurl would otherwise add "Expect: 100-continue" to larger bodies and wait for it.
  headers.reset(curl_slist_append(headers.release(), "Expect:"));

  // The bound is inclusive: the first request plus 20 redirects makes 21 requests at most.
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    // A fresh handle per hop keeps the method and body options of the previous hop from carrying
    // over.
    EasyPtr easy(curl_easy_init());
    if (!easy) return finish("could not start an HTTP transfer");
    TransferIo io{*this, url, {}, true, false, {}};
    std::array<char, CURL_ERROR_SIZE> error_text{};
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals, which are process-wide and unsuitable for a worker thread.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // followed below, each hop checked against the scope
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_text.data());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &TransferIo::on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &io);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &TransferIo::on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &io);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &TransferIo::on_progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &io);
    // The progress callback is not called unless this is switched off.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    if (method == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (method != "GET" || body) {
      // Also needed for a GET with a body, since setting POSTFIELDS alone would make it a POST.
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (body) {
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
      // libcurl does not copy these bytes, so `body` must stay unchanged until the perform
      // returns.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, body->data());
    }

    const CURLcode rc = curl_easy_perform(e);
    // Tested before `rc`, because a cancelled hop also ends in a libcurl error, whose text would
    // hide the reason.
    if (cancelled_) return finish("Request cancelled");
    if (rc != CURLE_OK) return finish(error_text[0] ? error_text.data() : curl_easy_strerror(rc));
    if (!io.redirecting) {
      if (!head()) publish_head(ResponseHead{io.head.status, io.head.status_text, url, io.head.headers});
      return finish(std::nullopt);
    }

    auto current = Url::parse(url);
    auto next = current ? current.value().resolve(io.location) : Result<Url>(current.error());
    if (!next) return finish("invalid redirect location: " + next.error().message);
    if (auto allowed = scope->check(next.value()); !allowed) return finish(allowed.error().message);
    url = next.value().normalized();
    const long status = io.head.status;
    // A POST answered with 302 becomes a GET without body, while a PUT answered with 302, or
    // anything answered with 307 or 308, is repeated unchanged.
    if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
      if (method != "HEAD") method = "GET";
      body.reset();
    }
  }
  finish("too many redirects");
}

}  // namespace vmr
