// Carries a request body from the event loop to the handler that reads it on a worker thread, a
// bounded amount at a time: when the buffer is full the connection is suspended (the client waits in
// its socket buffers) until the handler has read some of it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

struct MHD_Connection;

namespace vmr::service::http {

class Suspensions;

class UploadPipe {
 public:
  UploadPipe(Suspensions& suspensions, MHD_Connection* connection, std::size_t capacity)
      : suspensions_(suspensions), connection_(connection), capacity_(capacity) {}

  // Event loop: takes `data` and gives how much it took (all of it); once the pipe holds its capacity
  // the connection is suspended until the reader makes room.
  std::size_t offer(const char* data, std::size_t size);
  // Event loop: the body is complete.
  void end();
  // The connection is gone or the service stops: the reader sees the body end early.
  void cancel();

  enum class Next { data, end, cancelled };
  // Worker: waits for the next piece of the body.
  Next next(std::string& out);

 private:
  Suspensions& suspensions_;
  MHD_Connection* connection_;
  std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> pieces_;
  std::size_t buffered_ = 0;
  bool ended_ = false;
  bool cancelled_ = false;
};

}  // namespace vmr::service::http
