// A streamed answer that other threads feed: the body of an event stream or of any answer produced
// piece by piece. Writers append chunks to a bounded buffer; the server sends them as the client
// reads, and holds no thread while the stream waits for its next chunk.
//
// A client that stops reading lets the buffer fill; a write that would pass the bound drops the
// stream instead, and the writer learns it from write() returning false (and from on_cancel). The
// same happens when the client goes away or the service stops. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

struct MHD_Connection;

namespace vmr::service::http {

class Suspensions;

class PushStream {
  struct Key {
    explicit Key() = default;
  };

 public:
  // `max_buffered` 0: the server's limit for streams (ServerLimits::max_stream_buffer_bytes).
  static std::shared_ptr<PushStream> create(std::size_t max_buffered = 0);
  PushStream(Key, std::size_t max_buffered) : max_buffered_(max_buffered) {}
  PushStream(const PushStream&) = delete;
  PushStream& operator=(const PushStream&) = delete;

  // Queues `chunk` without waiting. False once the stream is over: the client went away, did not
  // read and was dropped, or the service is stopping; the writer should stop then.
  bool write(std::string_view chunk);
  // Like write(), but a full buffer makes it wait for the client to read instead of dropping it.
  bool write_waiting(std::string_view chunk);
  // Ends the body normally once the buffered chunks are sent.
  void finish();
  // Ends the answer as a failed transfer (the connection drops before the final chunk).
  void fail();
  bool cancelled() const;
  // Called once, on whichever thread notices, when the stream is cancelled; at once if it already is.
  void on_cancel(std::function<void()> callback);

  // For the server: ties the stream to the connection that sends it.
  void attach(Suspensions& suspensions, MHD_Connection* connection, std::size_t default_limit);
  // For the server: the next bytes for the client (an MHD content reader's answer).
  long read(char* buffer, std::size_t max);
  // For the server: the connection is gone or the service stops.
  void cancel();

 private:
  bool push(std::string_view chunk, bool wait);
  void wake_reader();  // with mutex_ held

  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::deque<std::string> chunks_;
  std::size_t front_offset_ = 0;
  std::size_t buffered_ = 0;
  std::size_t max_buffered_;
  bool finished_ = false;
  bool failed_ = false;
  bool cancelled_ = false;
  std::function<void()> on_cancel_;
  Suspensions* suspensions_ = nullptr;
  MHD_Connection* connection_ = nullptr;
};

}  // namespace vmr::service::http
