#include "http/upload_pipe.h"

#include <algorithm>

#include "http/suspensions.h"

namespace vmr::service::http {

std::size_t UploadPipe::offer(const char* data, std::size_t size) {
  std::lock_guard lock(mutex_);
  if (cancelled_) return size;  // nobody reads any more; drop it
  // Everything offered is taken (at most one read buffer past the capacity), so the event loop never
  // has to hand the same bytes over twice; a full pipe suspends the connection until the reader has
  // made room.
  if (size > 0) {
    pieces_.emplace_back(data, size);
    buffered_ += size;
    changed_.notify_all();
  }
  if (buffered_ >= capacity_) suspensions_.suspend(this, connection_);
  return size;
}

void UploadPipe::end() {
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

void UploadPipe::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  pieces_.clear();
  buffered_ = 0;
  changed_.notify_all();
}

UploadPipe::Next UploadPipe::next(std::string& out) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return cancelled_ || ended_ || !pieces_.empty(); });
  if (cancelled_) return Next::cancelled;
  if (pieces_.empty()) return Next::end;
  out = std::move(pieces_.front());
  pieces_.pop_front();
  buffered_ -= out.size();
  if (buffered_ < capacity_) suspensions_.resume(this);
  return Next::data;
}

}  // namespace vmr::service::http
