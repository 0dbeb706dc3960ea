// The one writer of every AI event stream: each event is a "data:" line of JSON and a blank line,
// handed to the connection at once; a comment (": keep-alive") goes out on a stream that has sent
// nothing for a while, so that proxies and clients do not take a slow model for a dead connection.
// A closed connection is noticed by the writes (and by the stream's cancel callback). Thread-safe as
// PushStream is.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "http/push_stream.h"

namespace vmr::service::ai {

namespace detail {
struct WatchedStream {
  explicit WatchedStream(std::shared_ptr<http::PushStream> pushed) : stream(std::move(pushed)) {}
  std::shared_ptr<http::PushStream> stream;
  std::mutex mutex;
  std::chrono::steady_clock::time_point last_sent = std::chrono::steady_clock::now();
  bool finished = false;
};
}  // namespace detail

// One thread that sends the keep-alive comment on every watched stream idle for `interval`.
class KeepAlive {
 public:
  explicit KeepAlive(std::chrono::milliseconds interval);
  ~KeepAlive();
  KeepAlive(const KeepAlive&) = delete;
  KeepAlive& operator=(const KeepAlive&) = delete;

  void watch(const std::shared_ptr<detail::WatchedStream>& stream);

 private:
  void run();

  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<std::weak_ptr<detail::WatchedStream>> streams_;
  std::thread thread_;
};

class EventStream {
 public:
  // With `keep_alive`, the stream is kept alive until it finishes; `keep_alive` must outlive that.
  explicit EventStream(std::shared_ptr<http::PushStream> stream, KeepAlive* keep_alive = nullptr);

  // False once the client has gone away.
  bool send(const nlohmann::json& event);
  bool status(const std::string& message) { return send({{"type", "status"}, {"message", message}}); }
  bool delta(const std::string& content) { return send({{"type", "delta"}, {"content", content}}); }
  bool error(const std::string& message) { return send({{"type", "error"}, {"message", message}}); }
  bool keep_alive();
  void finish();
  bool closed() const { return state_->stream->cancelled(); }

 private:
  bool write(const std::string& frame);

  std::shared_ptr<detail::WatchedStream> state_;
};

}  // namespace vmr::service::ai
