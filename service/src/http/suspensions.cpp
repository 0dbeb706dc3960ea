/*
 * Records each suspended connection in a map and calls libmicrohttpd under the same mutex, so a
 * resume cannot slip between the entry and the suspension.
 */
#include "http/suspensions.h"

#include <microhttpd.h>

namespace vmr::service::http {

bool Suspensions::suspend(const void* waiter, MHD_Connection* connection) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  // A waiter already in the table is left as it is, not suspended twice.
  if (!suspended_.emplace(waiter, connection).second) return true;
  MHD_suspend_connection(connection);
  return true;
}

void Suspensions::resume(const void* waiter) {
  std::lock_guard lock(mutex_);
  auto it = suspended_.find(waiter);
  // A resume that comes before its suspend finds no entry and is not remembered.
  if (it == suspended_.end()) return;
  MHD_resume_connection(it->second);
  suspended_.erase(it);
}

void Suspensions::close() {
  std::lock_guard lock(mutex_);
  // Set under the lock that covers the resuming, so no suspension can follow it.
  closed_ = true;
  for (auto& [waiter, connection] : suspended_) MHD_resume_connection(connection);
  suspended_.clear();
}

bool Suspensions::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace vmr::service::http
