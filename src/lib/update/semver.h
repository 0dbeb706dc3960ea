// Semantic versions (major.minor.patch, optional pre-release and build metadata) and their order.
//
// Parsing is strict: no leading zeros in numeric parts, no empty identifiers, no leading "v", and at
// most `kMaxLength` characters, so a hostile manifest cannot make the updater do unbounded work.
// Build metadata is kept but never takes part in the order.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace vmr {

struct SemVer {
  static constexpr std::size_t kMaxLength = 256;

  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
  std::string build;                     // after '+', without it

  static Result<SemVer> parse(std::string_view text);
};

// Precedence: numbers first, then a release above any of its pre-releases, then the pre-release
// identifiers one by one (numeric below alphanumeric; shorter list first when all shared ones tie).
std::strong_ordering compare(const SemVer& a, const SemVer& b);

}  // namespace vmr
