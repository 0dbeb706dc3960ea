/*
 * Keeps a deadline per connection in a map that the callers and one watching thread share under
 * `mutex_`. The thread wakes at a fixed interval, shuts down overdue sockets and leaves their
 * entries in place until remove() is called.
 */
#include "http/connection_deadlines.h"

#include <sys/socket.h>

namespace vmr::service::http {

constexpr std::chrono::milliseconds kCheckInterval{250};

ConnectionDeadlines::~ConnectionDeadlines() { stop(); }

void ConnectionDeadlines::start() {
  std::lock_guard lock(mutex_);
  if (thread_.joinable()) return;
  stopping_ = false;
  thread_ = std::thread([this] { watch(); });
}

void ConnectionDeadlines::stop() {
  {
    // Set under the lock so that the watcher cannot miss it between testing the flag and starting
    // to wait. The join happens after the lock is released, since watch() needs the mutex to leave
    // its wait.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ConnectionDeadlines::add(MHD_Connection* connection, int fd, Clock::time_point deadline) {
  std::lock_guard lock(mutex_);
  entries_[connection] = Entry{fd, deadline};
}

void ConnectionDeadlines::set(MHD_Connection* connection, Clock::time_point deadline) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(connection);
  if (it != entries_.end()) it->second.deadline = deadline;
}

void ConnectionDeadlines::remove(MHD_Connection* connection) {
  std::lock_guard lock(mutex_);
  entries_.erase(connection);
}

void ConnectionDeadlines::watch() {
  std::unique_lock lock(mutex_);
  // The wait releases the mutex, so add(), set() and remove() can run between passes; a timeout
  // gives false and starts a pass.
  while (!changed_.wait_for(lock, kCheckInterval, [this] { return stopping_; })) {
    Clock::time_point now = Clock::now();
    for (auto& [connection, entry] : entries_) {
      if (entry.deadline > now) continue;
      // The socket stays open (the event loop closes it), so the descriptor cannot have been reused.
      ::shutdown(entry.fd, SHUT_RDWR);
      // Keeps later passes from shutting the same socket down again.
      entry.deadline = Clock::time_point::max();
    }
  }
}

}  // namespace vmr::service::http
