/*
 * Writes a ZIP archive of uncompressed members to a file descriptor. add() and add_bytes() append
 * a local header and the member's bytes and remember name, offset, size and CRC; finish() turns
 * that list into the central directory and the end records, so it must be called once, after the
 * last member. position_ counts the archive's bytes so far and supplies the offsets stored in it.
 * ZIP64 fields take over where a size, offset or count does not fit the older ones.
 */
#include "imports/zip_writer.h"

#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <ctime>

#include "core/errno_error.h"

namespace vmr::service::imports {
namespace {

// Signatures are stored low byte first like all numbers here, so this one appears in the file as
// "PK" followed by the bytes 3 and 4.
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
// The general purpose flag that declares member names to be UTF-8.
constexpr std::uint16_t kUtf8Names = 0x0800;
constexpr std::uint16_t kVersionZip64 = 45;
// The high byte 3 says Unix, which makes readers take the upper half of the external attributes as
// a file mode. The low byte is the ZIP version, 4.5, that introduced ZIP64.
constexpr std::uint16_t kMadeByUnix = (3 << 8) | kVersionZip64;
constexpr std::uint32_t kMax32 = 0xFFFFFFFF;
constexpr std::uint16_t kMax16 = 0xFFFF;
constexpr std::size_t kCopyChunk = 256 * 1024;

void put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(value >> 16));
}
void put64(std::string& out, std::uint64_t value) {
  put32(out, static_cast<std::uint32_t>(value & kMax32));
  put32(out, static_cast<std::uint32_t>(value >> 32));
}
// All ones in a 32-bit field means that the real value is in a ZIP64 field. The value 0xFFFFFFFF
// itself therefore needs ZIP64 too, which is why this test and those in finish() use >=.
std::uint32_t low32(std::uint64_t value) {
  return value >= kMax32 ? kMax32 : static_cast<std::uint32_t>(value);
}

// The local header; its CRC and sizes are filled in once the member's bytes have been copied. Its
// size always carries a ZIP64 field, so that it can be rewritten in place whatever the size.
std::string local_header(std::string_view name, std::uint32_t crc, std::uint64_t size, std::uint16_t time,
                         std::uint16_t date) {
  std::string out;
  put32(out, kLocalSignature);
  put16(out, kVersionZip64);
  put16(out, kUtf8Names);
  put16(out, 0);  // stored
  put16(out, time);
  put16(out, date);
  put32(out, crc);
  put32(out, kMax32);
  put32(out, kMax32);
  put16(out, static_cast<std::uint16_t>(name.size()));
  // Length of the ZIP64 field below: 2 bytes of tag, 2 of length and two sizes of 8 bytes.
  put16(out, 20);
  out += name;
  put16(out, 0x0001);
  put16(out, 16);
  // Original and compressed size, equal because members are stored as they are.
  put64(out, size);
  put64(out, size);
  return out;
}

// Packs a UTC time into the two 16-bit DOS fields. Seconds are kept in steps of two, so 13:45:31
// is stored as 13:45:30. Years count from 1980, and anything earlier becomes the first day of that
// year.
void dos_time(std::int64_t unix_time, std::uint16_t& time, std::uint16_t& date) {
  std::time_t seconds = static_cast<std::time_t>(unix_time);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  if (parts.tm_year < 80) {
    time = 0;
    date = (1 << 5) | 1;  // 1980-01-01
    return;
  }
  time = static_cast<std::uint16_t>((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2));
  date = static_cast<std::uint16_t>(((parts.tm_year - 80) << 9) | ((parts.tm_mon + 1) << 5) | parts.tm_mday);
}

}  // namespace

ZipWriter::ZipWriter(int out) : out_(out) {
  // The archive may begin in the middle of a file. Offsets inside it count from its own start, and
  // start_ is added back where a position in the file is needed.
  off_t at = ::lseek(out_, 0, SEEK_CUR);
  start_ = at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

// Repeats after short writes and interrupted calls. position_ moves on only when all bytes are
// out, and since ::write() uses the descriptor's own offset, nothing else may move that offset
// between calls.
vmr::Status ZipWriter::write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = ::write(out_, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return vmr::errno_error(errno, "writing a ZIP archive");
    done += static_cast<std::size_t>(written);
  }
  position_ += bytes.size();
  return vmr::Ok{};
}

vmr::Status ZipWriter::add(std::string_view name, int in, std::int64_t unix_time) {
  Member member;
  member.name = std::string(name);
  member.offset = position_;
  dos_time(unix_time, member.time, member.date);
  // The member is read from its beginning wherever the descriptor stands, so `in` must be
  // seekable.
  if (::lseek(in, 0, SEEK_SET) < 0) return vmr::errno_error(errno, "reading a member of a ZIP archive");
  // A placeholder with zero CRC and sizes, which are known only after the copy.
  if (vmr::Status header = write(local_header(name, 0, 0, member.time, member.date)); !header) return header;
  uLong crc = crc32(0, nullptr, 0);
  std::string chunk(kCopyChunk, '\0');
  for (;;) {
    ssize_t got = ::read(in, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return vmr::errno_error(errno, "reading a member of a ZIP archive");
    if (got == 0) break;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(got));
    member.size += static_cast<std::uint64_t>(got);
    if (vmr::Status copied = write(chunk.substr(0, static_cast<std::size_t>(got))); !copied) return copied;
  }
  member.crc = static_cast<std::uint32_t>(crc);
  std::string header = local_header(name, member.crc, member.size, member.time, member.date);
  // The second header has the same length as the placeholder, so it replaces it exactly. pwrite()
  // leaves the descriptor's offset at the end of the member, where the next write continues. The
  // output must be seekable and not opened with O_APPEND, under which Linux appends the data
  // instead.
  if (::pwrite(out_, header.data(), header.size(), static_cast<off_t>(start_ + member.offset)) !=
      static_cast<ssize_t>(header.size())) {
    return vmr::errno_error(errno, "writing a ZIP archive");
  }
  // Listed only once complete, so the directory does not name a half-copied member.
  members_.push_back(std::move(member));
  return vmr::Ok{};
}

// With the bytes in memory, CRC and size are known beforehand and the header is written once, with
// no later rewrite.
vmr::Status ZipWriter::add_bytes(std::string_view name, std::string_view bytes, std::int64_t unix_time) {
  Member member;
  member.name = std::string(name);
  member.offset = position_;
  dos_time(unix_time, member.time, member.date);
  member.size = bytes.size();
  member.crc = static_cast<std::uint32_t>(crc32(
      crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  if (vmr::Status header = write(local_header(name, member.crc, member.size, member.time, member.date));
      !header)
    return header;
  if (vmr::Status body = write(std::string(bytes)); !body) return body;
  members_.push_back(std::move(member));
  return vmr::Ok{};
}

vmr::Status ZipWriter::finish() {
  std::uint64_t directory_offset = position_;
  std::string directory;
  for (const Member& member : members_) {
    std::string extra;
    // The ZIP64 field holds just the values whose 32-bit field is full, sizes before offset as the
    // format demands. A small member at an offset of 5 GiB gets the offset alone: 8 bytes, 12 with
    // tag and length.
    if (member.size >= kMax32) {
      put64(extra, member.size);
      put64(extra, member.size);
    }
    if (member.offset >= kMax32) put64(extra, member.offset);
    std::string zip64;
    if (!extra.empty()) {
      put16(zip64, 0x0001);
      put16(zip64, static_cast<std::uint16_t>(extra.size()));
      zip64 += extra;
    }
    put32(directory, kCentralSignature);
    put16(directory, kMadeByUnix);
    put16(directory, kVersionZip64);
    put16(directory, kUtf8Names);
    put16(directory, 0);
    put16(directory, member.time);
    put16(directory, member.date);
    put32(directory, member.crc);
    put32(directory, low32(member.size));
    put32(directory, low32(member.size));
    put16(directory, static_cast<std::uint16_t>(member.name.size()));
    put16(directory, static_cast<std::uint16_t>(zip64.size()));
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    // A regular file with mode rw-r--r--, placed in the upper 16 bits.
    put32(directory, 0100644u << 16);
    put32(directory, low32(member.offset));
    directory += member.name;
    directory += zip64;
  }
  if (vmr::Status written = write(directory); !written) return written;
  std::uint64_t count = members_.size();
  std::string end;
  if (count >= kMax16 || directory_offset >= kMax32 || directory.size() >= kMax32) {
    std::uint64_t zip64_end = position_;
    put32(end, kZip64EndSignature);
    // The record's size without its signature and this field: 56 - 12 = 44.
    put64(end, 44);
    put16(end, kMadeByUnix);
    put16(end, kVersionZip64);
    put32(end, 0);
    put32(end, 0);
    put64(end, count);
    put64(end, count);
    put64(end, directory.size());
    put64(end, directory_offset);
    put32(end, kZip64LocatorSignature);
    put32(end, 0);
    // The locator points back to the ZIP64 end record, which starts right after the directory.
    put64(end, zip64_end);
    put32(end, 1);
  }
  // Written in both cases, since readers look for this record first; full fields send them on to
  // the ZIP64 one.
  put32(end, kEndSignature);
  put16(end, 0);
  put16(end, 0);
  put16(end, count >= kMax16 ? kMax16 : static_cast<std::uint16_t>(count));
  put16(end, count >= kMax16 ? kMax16 : static_cast<std::uint16_t>(count));
  put32(end, low32(directory.size()));
  put32(end, low32(directory_offset));
  put16(end, 0);
  return write(end);
}

}  // namespace vmr::service::imports
