// One HTTP transfer, shared between the main thread (which owns the page's replies) and the worker
// thread that runs libcurl. Every field below the mutex is guarded by it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scope/http_scope.h"

namespace vmr {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string url;
  HeaderList headers;
  std::optional<std::string> body;
};

struct ResponseHead {
  long status = 0;
  std::string status_text;
  std::string url;
  HeaderList headers;
};

class Transfer {
 public:
  static constexpr std::size_t kMaxBuffered = 4 * 1024 * 1024;

  explicit Transfer(HttpRequest request) : request_(std::move(request)) {}

  const HttpRequest& request() const { return request_; }

  void cancel();
  bool cancelled() const { return cancelled_.load(); }

  // Worker side. `notify` is called (from the worker) after every change the main thread may wait for.
  void run(std::shared_ptr<const HttpScope> scope, const std::function<void()>& notify);

  // Main-thread side: snapshots and consumption.
  std::optional<ResponseHead> head() const;
  // Everything buffered, joined (nullopt when nothing is buffered).
  std::optional<std::string> take_chunks();
  bool finished() const;
  std::optional<std::string> failure() const;

 private:
  friend struct TransferIo;
  void publish_head(ResponseHead head);
  bool push_chunk(std::string chunk);  // false when cancelled
  void finish(std::optional<std::string> error);

  const HttpRequest request_;
  std::atomic<bool> cancelled_{false};
  std::function<void()> notify_;

  mutable std::mutex mutex_;
  std::condition_variable drained_;
  std::optional<ResponseHead> head_;
  std::deque<std::string> chunks_;
  std::size_t buffered_ = 0;
  bool finished_ = false;
  std::optional<std::string> error_;
};

}  // namespace vmr
