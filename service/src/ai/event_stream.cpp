/*
 * Writes events to a client's stream and lets one background thread fill long silences with a
 * comment frame. Both sides share a WatchedStream, whose mutex guards the time of the last write
 * and the finished flag. KeepAlive holds it weakly, so watching does not prolong a stream's life.
 */
#include "ai/event_stream.h"

#include <algorithm>

namespace vmr::service::ai {

namespace {
constexpr const char* kKeepAliveFrame = ": keep-alive\n\n";
}  // namespace

// The floor of 10 ms keeps the quarter-interval wait in run() from becoming zero and spinning.
KeepAlive::KeepAlive(std::chrono::milliseconds interval)
    : interval_(std::max(interval, std::chrono::milliseconds(10))), thread_([this] { run(); }) {}

KeepAlive::~KeepAlive() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void KeepAlive::watch(const std::shared_ptr<detail::WatchedStream>& stream) {
  std::lock_guard lock(mutex_);
  streams_.push_back(stream);
}

void KeepAlive::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // At 15 s it looks every 3.75 s, so a comment follows roughly 15 to 18.75 s of silence.
    wake_.wait_for(lock, interval_ / 4);
    if (stopping_) break;
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(streams_, [&](const std::weak_ptr<detail::WatchedStream>& weak) {
      std::shared_ptr<detail::WatchedStream> stream = weak.lock();
      if (!stream) return true;
      std::lock_guard stream_lock(stream->mutex);
      if (stream->finished || stream->stream->cancelled()) return true;
      if (now - stream->last_sent < interval_) return false;
      stream->last_sent = now;
      // Never waits: a client that let the buffer fill is dropped, as any write would drop it.
      return !stream->stream->write(kKeepAliveFrame);
    });
  }
}

EventStream::EventStream(std::shared_ptr<http::PushStream> stream, KeepAlive* keep_alive)
    : state_(std::make_shared<detail::WatchedStream>(std::move(stream))) {
  if (keep_alive != nullptr) keep_alive->watch(state_);
}

bool EventStream::write(const std::string& frame) {
  {
    std::lock_guard lock(state_->mutex);
    // Stamped under the lock, but written outside it, so a slow client does not block the
    // keep-alive thread.
    state_->last_sent = std::chrono::steady_clock::now();
  }
  return state_->stream->write_waiting(frame);
}

bool EventStream::send(const nlohmann::json& event) {
  std::string frame = "data: ";
  // Invalid UTF-8 is replaced instead of throwing.
  frame += event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  frame += "\n\n";
  return write(frame);
}

bool EventStream::keep_alive() { return write(kKeepAliveFrame); }

void EventStream::finish() {
  {
    std::lock_guard lock(state_->mutex);
    state_->finished = true;
  }
  state_->stream->finish();
}

}  // namespace vmr::service::ai
