/*
 * Stores the demo account's sign-in as a small text file and reads it back. Writing fills a second
 * file beside the target, flushes it and renames it into place; reading picks out the two lines by
 * their keys. Both sides share the key constants, so a changed key also makes files written
 * earlier unreadable.
 */
#include "app/demo_credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "core/errno_error.h"
#include "core/unique_fd.h"

namespace vmr::service::app {
namespace {

constexpr std::string_view kEmailKey = "email=";
constexpr std::string_view kPasswordKey = "password=";

std::string file_text(const DemoCredentials& credentials) {
  return "# The demo account of the local Vellumora service. Private to you (mode 0600).\n"
         "# For a new password: scripts/run --reset-demo-password\n" +
         std::string(kEmailKey) + credentials.email + "\n" + std::string(kPasswordKey) +
         credentials.password + "\n";
}

vmr::Status write_all(int fd, std::string_view text, const std::filesystem::path& path) {
  // write may take only part of the text, so the loop drops what was taken and goes on with the
  // rest. A call interrupted by a signal is simply repeated.
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return vmr::errno_error(errno, "cannot write " + path.string());
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return vmr::Ok{};
}

}  // namespace

std::filesystem::path demo_credentials_path(const std::filesystem::path& data_dir) {
  return data_dir / kDemoCredentialsFileName;
}

vmr::Status write_demo_credentials(const std::filesystem::path& data_dir,
                                   const DemoCredentials& credentials) {
  std::filesystem::path target = demo_credentials_path(data_dir);
  std::filesystem::path fresh = target;
  // The same directory means the same file system, which rename needs to replace the target in one
  // step.
  fresh += ".new";
  // A leftover from an interrupted write may have any mode: start from a file this call creates.
  if (::unlink(fresh.c_str()) != 0 && errno != ENOENT)
    return vmr::errno_error(errno, "cannot remove " + fresh.string());
  vmr::UniqueFd file(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file.valid()) return vmr::errno_error(errno, "cannot create " + fresh.string());
  // The umask could only take bits away; set the mode explicitly all the same.
  if (::fchmod(file.get(), 0600) != 0)
    return vmr::errno_error(errno, "cannot set the mode of " + fresh.string());
  if (vmr::Status written = write_all(file.get(), file_text(credentials), fresh); !written) return written;
  // Flushed before the rename: otherwise a crash could leave the final name on a file whose text
  // never reached the disk.
  if (::fsync(file.get()) != 0) return vmr::errno_error(errno, "cannot write " + fresh.string());
  file.reset();
  if (::rename(fresh.c_str(), target.c_str()) != 0)
    return vmr::errno_error(errno, "cannot replace " + target.string());
  return vmr::Ok{};
}

std::optional<DemoCredentials> read_demo_credentials(const std::filesystem::path& data_dir) {
  std::ifstream file(demo_credentials_path(data_dir));
  std::optional<std::string> email;
  std::optional<std::string> password;
  for (std::string line; std::getline(file, line);) {
    // Everything after the key is kept, so a password with "=" in it survives. If a key appears
    // twice, the later line wins.
    if (line.starts_with(kEmailKey)) email = line.substr(kEmailKey.size());
    if (line.starts_with(kPasswordKey)) password = line.substr(kPasswordKey.size());
  }
  // An empty value counts as a missing line. A file that cannot be opened ends up here too, as the
  // loop then reads nothing.
  if (!email || !password || email->empty() || password->empty()) return std::nullopt;
  return DemoCredentials{*email, *password};
}

}  // namespace vmr::service::app
