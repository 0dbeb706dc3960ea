// Deadlines that a trickling client cannot extend: a connection must complete its request headers
// (and later its body) within a fixed time of starting them, however slowly it keeps sending. A
// thread checks them a few times a second and shuts down the sockets of connections past theirs,
// which the event loop then closes like any other dropped connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

struct MHD_Connection;

namespace vmr::service::http {

class ConnectionDeadlines {
 public:
  using Clock = std::chrono::steady_clock;

  ConnectionDeadlines() = default;
  ~ConnectionDeadlines();
  ConnectionDeadlines(const ConnectionDeadlines&) = delete;
  ConnectionDeadlines& operator=(const ConnectionDeadlines&) = delete;

  void start();
  void stop();

  // A new connection on socket `fd`, which must reach its next stage by `deadline`.
  void add(MHD_Connection* connection, int fd, Clock::time_point deadline);
  // The connection's next deadline; Clock::time_point::max() for none.
  void set(MHD_Connection* connection, Clock::time_point deadline);
  void remove(MHD_Connection* connection);

 private:
  struct Entry {
    int fd = -1;
    Clock::time_point deadline;
  };
  void watch();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<MHD_Connection*, Entry> entries_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vmr::service::http
