/*
 * Creates the data directory from the root down, one path component at a time, then checks that
 * the result is a directory.
 */
#include "app/data_dir.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/errno_error.h"

namespace vmr::service::app {

vmr::Status prepare_data_dir(const std::filesystem::path& directory) {
  std::filesystem::path absolute = std::filesystem::absolute(directory);
  std::filesystem::path partial;
  for (const std::filesystem::path& part : absolute) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) == 0) {
      // mkdir's mode passes through the umask; the data is private whatever the umask says.
      if (::chmod(partial.c_str(), 0700) == 0) continue;
      return vmr::errno_error(errno, "cannot protect the data directory " + partial.string());
    }
    // mkdir reports EEXIST for a plain file too, so this only moves on. The stat after the loop
    // tells the two apart, and it follows symbolic links, so a link to a directory is accepted.
    if (errno == EEXIST) continue;
    return vmr::errno_error(errno, "cannot create the data directory " + partial.string());
  }
  struct stat info {};
  if (::stat(absolute.c_str(), &info) != 0) {
    return vmr::errno_error(errno, "cannot use the data directory " + absolute.string());
  }
  if (!S_ISDIR(info.st_mode)) {
    return vmr::Error{"the data directory " + absolute.string() + " exists but is not a directory"};
  }
  return vmr::Ok{};
}

}  // namespace vmr::service::app
