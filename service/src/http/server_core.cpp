/*
 * Holds the open streams by weak reference, so that tracking one does not keep it alive and
 * stopping can still cancel those that remain.
 */
#include "http/server_core.h"

#include <algorithm>

namespace vmr::service::http {

void ServerCore::track(const std::shared_ptr<PushStream>& stream) {
  std::lock_guard lock(streams_mutex_);
  // Sweeps out expired entries only when the next push would reallocate, which keeps the cost
  // rare.
  if (streams_.size() >= 64 && streams_.size() == streams_.capacity()) {
    std::erase_if(streams_, [](const std::weak_ptr<PushStream>& entry) { return entry.expired(); });
  }
  streams_.push_back(stream);
}

void ServerCore::cancel_streams() {
  std::vector<std::weak_ptr<PushStream>> streams;
  {
    // Swapping the list out lets cancel() run without the lock held.
    std::lock_guard lock(streams_mutex_);
    streams.swap(streams_);
  }
  for (const std::weak_ptr<PushStream>& entry : streams) {
    if (std::shared_ptr<PushStream> stream = entry.lock()) stream->cancel();
  }
}

}  // namespace vmr::service::http
