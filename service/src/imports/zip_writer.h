// A ZIP archive written straight to a file as its members are added: each member is copied from
// its own file in one pass (stored, not compressed: PDFs are compressed inside already), so neither
// the archive nor a member is ever held in memory. Names are marked UTF-8; ZIP64 records are written
// where sizes, offsets or the member count pass the classic format's limits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace vmr::service::imports {

class ZipWriter {
 public:
  // Writes to `out` (a seekable file, from its current position); the descriptor stays the caller's.
  explicit ZipWriter(int out);

  // Adds the whole of the file open in `in` (read from its start) under `name`, dated `unix_time`.
  vmr::Status add(std::string_view name, int in, std::int64_t unix_time);
  // Adds `bytes` under `name`, dated `unix_time` (for small generated members).
  vmr::Status add_bytes(std::string_view name, std::string_view bytes, std::int64_t unix_time);
  // Writes the central directory; call once, after the last member.
  vmr::Status finish();

 private:
  struct Member {
    std::string name;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
  };
  vmr::Status write(const std::string& bytes);

  int out_;
  std::uint64_t position_ = 0;
  std::uint64_t start_ = 0;
  std::vector<Member> members_;
};

}  // namespace vmr::service::imports
