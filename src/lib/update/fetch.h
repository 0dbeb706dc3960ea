// One GET through the host's scoped HTTP transfer, consumed on the calling thread with deadlines.
//
// Used by the updater's worker thread: the same scope and redirect rules as the page's requests,
// plus a whole-request deadline, a stall limit (no bytes for that long fails the request) and a
// cap on the body's size. Blocks until the body has been consumed or the request failed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "scope/http_scope.h"

namespace vmr {

struct FetchLimits {
  std::chrono::milliseconds deadline{15000};
  std::chrono::milliseconds stall{15000};
  std::uint64_t max_bytes = 1 << 20;
  const std::atomic<bool>* cancelled = nullptr;  // checked while waiting; may be null
};

struct FetchHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;
};

// `on_head` runs once, before any body; `on_chunk` for each piece of the body. Either may stop
// the request by returning an error, which `fetch` then returns.
Result<long> fetch(std::shared_ptr<const HttpScope> scope, const std::string& url, const FetchLimits& limits,
                   const std::function<Status(const FetchHead&)>& on_head,
                   const std::function<Status(std::string_view)>& on_chunk);

}  // namespace vmr
