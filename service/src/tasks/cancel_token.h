// Cooperative cancellation: the party that starts work keeps a CancelSource, the work polls the
// CancelToken it was handed. Cancelling never interrupts the work; it only sets a flag and wakes any
// wait_for(), so the work can stop at a point where its own records stay consistent.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vmr::service::tasks {

namespace detail {
struct CancelState {
  std::mutex mutex;
  std::condition_variable changed;
  bool cancelled = false;
};
}  // namespace detail

// A view of one cancellation flag. Copies share the flag; thread-safe.
class CancelToken {
 public:
  // A token that is never cancelled.
  CancelToken();

  bool cancelled() const;
  // Sleeps up to `duration` or until cancellation, whichever comes first (for back-off waits). True
  // when cancelled.
  bool wait_for(std::chrono::milliseconds duration) const;

 private:
  friend class CancelSource;
  explicit CancelToken(std::shared_ptr<detail::CancelState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::CancelState> state_;
};

// The owner's side of the flag. Thread-safe; cancelling twice is harmless.
class CancelSource {
 public:
  CancelSource();

  void cancel();
  bool cancelled() const;
  CancelToken token() const { return CancelToken(state_); }

 private:
  std::shared_ptr<detail::CancelState> state_;
};

}  // namespace vmr::service::tasks
