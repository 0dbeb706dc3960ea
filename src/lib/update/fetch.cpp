/*
 * Runs one GET on a worker thread while the calling thread consumes it. The worker drives the
 * transfer and raises a shared counter on each change; the caller's loop takes the head, then the
 * pieces of the body, then the end, and sleeps until the counter moves or a time limit comes due.
 * Both callbacks thus run on the calling thread, and an error from either leaves the loop, which
 * cancels the transfer and joins the worker.
 */
#include "update/fetch.h"

#include <strings.h>

#include <charconv>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "http/transfer.h"

namespace vmr {
namespace {

using Clock = std::chrono::steady_clock;

// Takes the first value that is a plain decimal number to its last character: "123" gives 123,
// while "12, 12", "+5" or a number too large for 64 bits is passed over.
std::optional<std::uint64_t> content_length(const HeaderList& headers) {
  for (const auto& [name, value] : headers) {
    if (name.size() != 14 || strncasecmp(name.c_str(), "content-length", 14) != 0) continue;
    std::uint64_t length = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (ec == std::errc() && end == value.data() + value.size()) return length;
  }
  return std::nullopt;
}

// Wakes the consumer whenever the transfer changes; outlives both threads through shared ownership.
struct Signal {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t generation = 0;
  void notify() {
    std::lock_guard lock(mutex);
    ++generation;
    changed.notify_all();
  }
};

}  // namespace

Result<long> fetch(std::shared_ptr<const HttpScope> scope, const std::string& url, const FetchLimits& limits,
                   const std::function<Status(const FetchHead&)>& on_head,
                   const std::function<Status(std::string_view)>& on_chunk) {
  if (auto allowed = scope->check(url); !allowed) return allowed.error();
  auto transfer = std::make_shared<Transfer>(HttpRequest{"GET", url, {}, std::nullopt});
  auto signal = std::make_shared<Signal>();
  // `stop` must stay declared after `worker`: locals are destroyed in reverse order, so the
  // transfer is cancelled before the jthread's destructor joins.
  std::jthread worker([transfer, scope, signal] { transfer->run(scope, [signal] { signal->notify(); }); });
  // Every way out of this function stops the transfer first, so the worker can be joined.
  struct Stop {
    Transfer& transfer;
    ~Stop() { transfer.cancel(); }
  } stop{*transfer};

  const auto started = Clock::now();
  auto last_data = started;
  bool head_seen = false;
  std::uint64_t received = 0;
  for (;;) {
    std::uint64_t seen = 0;
    {
      // Read before the transfer is looked at. A change that arrives during the checks below makes
      // the counter differ from `seen`, so the wait returns at once instead of missing it.
      std::lock_guard lock(signal->mutex);
      seen = signal->generation;
    }
    if (!head_seen) {
      if (auto head = transfer->head()) {
        head_seen = true;
        last_data = Clock::now();
        if (auto ok = on_head(FetchHead{head->status, content_length(head->headers)}); !ok) return ok.error();
      }
    }
    if (head_seen) {
      if (auto chunk = transfer->take_chunks()) {
        received += chunk->size();
        last_data = Clock::now();
        // Tested before `on_chunk`, so the consumer is never handed bytes beyond the cap.
        if (received > limits.max_bytes) return Error{"下载的内容超过了允许的大小"};
        if (auto ok = on_chunk(*chunk); !ok) return ok.error();
        // Goes round without sleeping, since more may be ready; the end is considered only when
        // there was nothing to take.
        continue;
      }
    }
    if (transfer->finished()) {
      if (auto failure = transfer->failure()) return Error{*failure};
      if (!head_seen) continue;  // the head is published before the end; read it on the next turn
      return transfer->head()->status;
    }
    if (limits.cancelled && limits.cancelled->load()) return Error{"Request cancelled"};
    const auto now = Clock::now();
    if (now - started >= limits.deadline || now - last_data >= limits.stall) return Error{"连接更新服务超时"};
    const auto wake = std::min(started + limits.deadline, last_data + limits.stall);
    std::unique_lock lock(signal->mutex);
    // Setting `cancelled` does not notify the signal, so the sleep is capped at 200 ms to look at
    // the flag again.
    signal->changed.wait_until(lock, std::min(wake, now + std::chrono::milliseconds(200)),
                               [&] { return signal->generation != seen; });
  }
}

}  // namespace vmr
