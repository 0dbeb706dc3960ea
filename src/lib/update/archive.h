// Unpacks a release archive (a gzip-compressed tar) into a new, empty folder.
//
// Every entry is checked before anything is written: only regular files, folders and symbolic
// links whose target stays inside the folder; no absolute paths, no "..", no hard links, no device
// files, FIFOs or sockets; bounded entry count and size. A refused archive leaves the destination
// untouched. Ownership is never taken from the archive; permission bits are (without set-id bits).
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/result.h"

namespace vmr {

struct ArchiveLimits {
  std::size_t max_entries = 20000;
  std::uint64_t max_total_bytes = 2ull << 30;
};

Status unpack_archive(const std::filesystem::path& archive, const std::filesystem::path& destination,
                      const ArchiveLimits& limits = {});

}  // namespace vmr
