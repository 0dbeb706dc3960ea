// The connections the server has taken out of its event loop: one waiting for a handler's answer,
// for room in an upload buffer, or for the next chunk of a stream.
//
// Only the event loop suspends; any thread resumes, always through this table, which is keyed by the
// object that waits (kept alive by its owner), so a connection is only touched while it is surely
// suspended and still open. close() resumes them all and refuses further suspensions, as the server
// must before it stops.
#pragma once

#include <map>
#include <mutex>

struct MHD_Connection;

namespace vmr::service::http {

class Suspensions {
 public:
  // Suspends `connection` on behalf of `waiter`; false (and nothing done) once closed.
  bool suspend(const void* waiter, MHD_Connection* connection);
  // Resumes the connection `waiter` suspended, if it still is suspended.
  void resume(const void* waiter);
  // Resumes every suspended connection; later suspend() calls fail.
  void close();
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::map<const void*, MHD_Connection*> suspended_;
  bool closed_ = false;
};

}  // namespace vmr::service::http
