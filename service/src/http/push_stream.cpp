/*
 * Moves body bytes from writer threads to the connection that sends them, through a chunk queue
 * guarded by one mutex. Writers enter through push(), which enforces the byte bound and wakes the
 * reader; read() drains the queue for libmicrohttpd and suspends the connection when nothing is
 * ready. The finished, failed and cancelled flags outlive the queue, so read() still delivers
 * queued chunks before it reports how the stream ended. attach() has to run before the first read,
 * which otherwise ends in an error on an empty queue.
 */
#include "http/push_stream.h"

#include <microhttpd.h>

#include <algorithm>
#include <cstring>

#include "http/suspensions.h"

namespace vmr::service::http {

std::shared_ptr<PushStream> PushStream::create(std::size_t max_buffered) {
  return std::make_shared<PushStream>(Key{}, max_buffered);
}

bool PushStream::write(std::string_view chunk) { return push(chunk, false); }

bool PushStream::write_waiting(std::string_view chunk) { return push(chunk, true); }

bool PushStream::push(std::string_view chunk, bool wait) {
  std::unique_lock lock(mutex_);
  if (wait && max_buffered_ > 0) {
    // An empty buffer admits a chunk of any size, otherwise one larger than the bound would wait
    // forever. With a bound of 100 and 80 bytes queued, a 30-byte chunk waits; a 200-byte chunk
    // waits until the queue is empty.
    room_.wait(lock, [&] {
      return cancelled_ || failed_ || buffered_ == 0 || buffered_ + chunk.size() <= max_buffered_;
    });
  }
  if (cancelled_ || failed_ || finished_) return false;
  if (chunk.empty()) return true;
  if (max_buffered_ > 0 && buffered_ + chunk.size() > max_buffered_ && buffered_ > 0) {
    // cancel() locks the same non-recursive mutex, so it must be released first.
    lock.unlock();
    cancel();
    return false;
  }
  chunks_.emplace_back(chunk);
  buffered_ += chunk.size();
  wake_reader();
  return true;
}

void PushStream::finish() {
  std::lock_guard lock(mutex_);
  finished_ = true;
  wake_reader();
}

void PushStream::fail() {
  std::lock_guard lock(mutex_);
  failed_ = true;
  room_.notify_all();
  wake_reader();
}

bool PushStream::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

void PushStream::on_cancel(std::function<void()> callback) {
  std::unique_lock lock(mutex_);
  if (!cancelled_) {
    on_cancel_ = std::move(callback);
    return;
  }
  lock.unlock();
  if (callback) callback();
}

void PushStream::cancel() {
  std::function<void()> callback;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    cancelled_ = true;
    callback = std::move(on_cancel_);
    room_.notify_all();
    wake_reader();
    // The connection is gone (or going): nothing here touches it again.
    suspensions_ = nullptr;
    connection_ = nullptr;
  }
  // Runs without the lock, so the callback may call back into this stream without deadlocking.
  if (callback) callback();
}

void PushStream::attach(Suspensions& suspensions, MHD_Connection* connection, std::size_t default_limit) {
  std::lock_guard lock(mutex_);
  suspensions_ = &suspensions;
  connection_ = connection;
  // A bound given to create() wins over the server's default.
  if (max_buffered_ == 0) max_buffered_ = default_limit;
}

void PushStream::wake_reader() {
  if (suspensions_ != nullptr) suspensions_->resume(this);
}

long PushStream::read(char* buffer, std::size_t max) {
  std::lock_guard lock(mutex_);
  if (!chunks_.empty()) {
    std::size_t copied = 0;
    while (copied < max && !chunks_.empty()) {
      const std::string& front = chunks_.front();
      std::size_t n = std::min(max - copied, front.size() - front_offset_);
      std::memcpy(buffer + copied, front.data() + front_offset_, n);
      copied += n;
      front_offset_ += n;
      if (front_offset_ == front.size()) {
        chunks_.pop_front();
        front_offset_ = 0;
      }
    }
    buffered_ -= copied;
    room_.notify_all();
    return static_cast<long>(copied);
  }
  if (failed_ || cancelled_) return MHD_CONTENT_READER_END_WITH_ERROR;
  if (finished_) return MHD_CONTENT_READER_END_OF_STREAM;
  // Still under the mutex that writers need, so no chunk can arrive between the empty check and
  // the suspension and leave the reader asleep.
  if (suspensions_ == nullptr || !suspensions_->suspend(this, connection_)) {
    return MHD_CONTENT_READER_END_WITH_ERROR;
  }
  return 0;
}

}  // namespace vmr::service::http
