// The Range header of a file download: one byte range is served as 206; anything else as the whole
// file or 416.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vmr::service::http {

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t length = 0;
};

enum class RangeAnswer { whole, partial, unsatisfiable };

struct RangeDecision {
  RangeAnswer answer = RangeAnswer::whole;
  ByteRange range;
};

// For a file of `size` bytes: no header, a malformed one, a unit other than bytes or several ranges
// give the whole file; one satisfiable range ("a-b", "a-", "-n") gives that part; one range that
// starts past the end gives unsatisfiable.
RangeDecision decide_range(std::optional<std::string_view> header, std::uint64_t size);

}  // namespace vmr::service::http
