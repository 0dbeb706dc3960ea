/*
 * Reads and writes whole files through POSIX descriptors and turns a failed call's errno into an
 * error that names the path. Both loops carry on after a partial transfer and repeat a call
 * interrupted by a signal, so success means that the whole content was transferred.
 */
#include "commands/common/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/errno_error.h"
#include "core/unique_fd.h"

namespace vmr::file_io {
namespace {

Error path_error(int err, const std::filesystem::path& path) { return errno_error(err, path.native()); }

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return path_error(errno, path);
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    // Only 0 marks the end of the file; a short read does not. A file of 40000 bytes may arrive as
    // 16384, 16384 and 7232.
    if (n == 0) return content;
    if (n < 0) {
      if (errno == EINTR) continue;
      return path_error(errno, path);
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

Status write_file(const std::filesystem::path& path, std::string_view bytes, bool durable) {
  // Existing content is gone once this succeeds, even if a later write fails.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.valid()) return path_error(errno, path);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return path_error(errno, path);
    }
    // `write` may take only part of the data, so the loop continues with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (durable && ::fsync(fd.get()) != 0) return path_error(errno, path);
  // Some file systems (NFS among them) report a failed write only at close.
  if (::close(fd.release()) != 0) return path_error(errno, path);
  return Ok{};
}

Status create_directories(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return path_error(ec.value(), dir);
  return Ok{};
}

}  // namespace vmr::file_io
