/*
 * Installs builds as one folder per version and points the `current` link at the chosen one.
 * `install` unpacks into a staging folder, checks for the executable, flushes, renames the folder
 * to its version, replaces the link and then prunes; `adopt` copies a ready build folder and
 * shares the flush and the switch. The order carries the guarantee: contents, then the folder's
 * name, then the link reach the disk, each before the next step relies on it.
 */
#include "update/install_layout.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/errno_error.h"
#include "core/unique_fd.h"
#include "update/archive.h"
#include "update/semver.h"

namespace vmr {
namespace fs = std::filesystem;
namespace {

// A semantic version starts with a digit, so names with these prefixes cannot collide with a
// version's folder.
constexpr std::string_view kStagingPrefix = ".staging-";
constexpr std::string_view kDownloadPrefix = ".download-";

std::string random_suffix() {
  unsigned char bytes[8];
  randombytes_buf(bytes, sizeof bytes);
  // Eight bytes give 16 hex digits; the extra place is for the terminating NUL.
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

// Works for files and folders alike; flushing a folder saves the names in it, which is what makes
// a creation or a rename last.
Status fsync_path(const fs::path& path, int flags) {
  UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC));
  if (!fd.valid()) return errno_error(errno, path.string());
  if (::fsync(fd.get()) != 0) return errno_error(errno, path.string());
  return Ok{};
}

// Everything written under `dir` reaches the disk before its name can become current.
Status fsync_tree(const fs::path& dir) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // Tested first, because the two checks below follow links. The link itself is saved with the
    // folder that holds it.
    if (it->is_symlink(ec)) continue;
    if (it->is_regular_file(ec)) {
      if (auto ok = fsync_path(it->path(), O_RDONLY); !ok) return ok;
    } else if (it->is_directory(ec)) {
      if (auto ok = fsync_path(it->path(), O_RDONLY | O_DIRECTORY); !ok) return ok;
    }
  }
  if (ec) return Error{dir.string() + ": " + ec.message()};
  // The walk does not yield `dir` itself, so its own entries are flushed here.
  return fsync_path(dir, O_RDONLY | O_DIRECTORY);
}

bool is_runnable_build(const fs::path& dir) {
  struct stat info {};
  const fs::path exe = dir / kExecutableInVersion;
  return ::stat(exe.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR);
}

void notify(const StepHook& hook, UpdateStep step) {
  if (hook) hook(step);
}

}  // namespace

std::optional<InstallLayout> InstallLayout::containing(const fs::path& executable) {
  std::error_code ec;
  // Resolving links first means that a start through `current` also ends up below `versions`. From
  // /a/versions/26.4.0/bin/vellumora, two parents up is the version's folder and two more give the
  // root /a.
  const fs::path exe = fs::canonical(executable, ec);
  if (ec) return std::nullopt;
  // <root>/versions/<version>/bin/vellumora
  const fs::path version_dir = exe.parent_path().parent_path();
  const fs::path root = version_dir.parent_path().parent_path();
  if (exe.filename() != fs::path(kExecutableInVersion).filename() ||
      version_dir.parent_path().filename() != "versions")
    return std::nullopt;
  if (!fs::is_symlink(root / "current", ec)) return std::nullopt;
  return InstallLayout(root);
}

std::optional<fs::path> InstallLayout::current_version_dir() const {
  std::error_code ec;
  const fs::path target = fs::read_symlink(current_link(), ec);
  if (ec) return std::nullopt;
  // `switch_current` writes targets such as "versions/26.4.0", which are relative to the root and
  // not to the working directory.
  return target.is_absolute() ? target : root_ / target;
}

// Creates the versions folder if needed but only picks a name; the file itself is left to the
// caller.
Result<fs::path> InstallLayout::new_download_path() const {
  std::error_code ec;
  fs::create_directories(versions(), ec);
  if (ec) return Error{versions().string() + ": " + ec.message()};
  return versions() / (std::string(kDownloadPrefix) + random_suffix());
}

Status InstallLayout::install(std::string_view version, const fs::path& verified_archive,
                              const StepHook& hook) const {
  // The version names a folder: only a valid semantic version (no '/', no "..") may do that.
  if (!SemVer::parse(version)) return Error{"更新清单中的版本号无效"};
  // Read before the switch, after which `current` names the new version and the one to keep could
  // no longer be found.
  const auto previous = current_version_dir();
  const fs::path staging = versions() / (std::string(kStagingPrefix) + random_suffix());
  std::error_code ec;
  fs::create_directories(staging, ec);
  if (ec) return Error{staging.string() + ": " + ec.message()};
  auto fail = [&](Error error) {
    fs::remove_all(staging, ec);
    return error;
  };
  notify(hook, UpdateStep::kUnpacking);
  if (auto ok = unpack_archive(verified_archive, staging); !ok) return fail(ok.error());
  if (!is_runnable_build(staging)) return fail(Error{"更新包中缺少客户端程序"});
  if (auto ok = fsync_tree(staging); !ok) return fail(ok.error());

  const fs::path target = versions() / std::string(version);
  // Replacing the current version would delete the build in use, so it is refused. When `target`
  // does not exist, the comparison yields false and the install goes on.
  if (previous && fs::equivalent(*previous, target, ec)) return fail(Error{"该版本已安装"});
  fs::remove_all(target, ec);  // a folder of this name that never became current
  // A rename cannot replace a folder that has contents, hence the removal just before.
  if (::rename(staging.c_str(), target.c_str()) != 0) return fail(errno_error(errno, target.string()));
  // Saves the new name before the link may refer to it. Staging is gone by now, so errors from
  // here on return without `fail`.
  if (auto ok = fsync_path(versions(), O_RDONLY | O_DIRECTORY); !ok) return ok;

  notify(hook, UpdateStep::kBeforeSwitch);
  if (auto ok = switch_current(std::string(version)); !ok) return ok;
  notify(hook, UpdateStep::kAfterSwitch);
  prune(previous);
  return Ok{};
}

// Copies straight to the version's folder, replacing one of that name, and does not prune: other
// versions stay until the next install.
Status InstallLayout::adopt(std::string_view version, const fs::path& build_dir) const {
  if (!SemVer::parse(version)) return Error{"invalid version: " + std::string(version)};
  if (!is_runnable_build(build_dir))
    return Error{build_dir.string() + " holds no " + std::string(kExecutableInVersion)};
  std::error_code ec;
  fs::create_directories(versions(), ec);
  const fs::path target = versions() / std::string(version);
  fs::remove_all(target, ec);
  fs::copy(build_dir, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) return Error{target.string() + ": " + ec.message()};
  if (auto ok = fsync_tree(target); !ok) return ok;
  return switch_current(std::string(version));
}

// A new link under a temporary name, then one rename over `current`: readers see the old target
// or the new one, never a missing link.
Status InstallLayout::switch_current(const std::string& version) const {
  const fs::path temporary = root_ / (".current-" + random_suffix());
  // A relative target keeps the link valid if the whole root is moved.
  const std::string relative = "versions/" + version;
  if (::symlink(relative.c_str(), temporary.c_str()) != 0) return errno_error(errno, temporary.string());
  if (::rename(temporary.c_str(), current_link().c_str()) != 0) {
    // Saved at once, because the unlink may overwrite errno.
    const int err = errno;
    ::unlink(temporary.c_str());
    return errno_error(err, current_link().string());
  }
  return fsync_path(root_, O_RDONLY | O_DIRECTORY);
}

// Removes whatever in the versions folder is neither the current nor the previous build, so
// staging folders and downloads go too. Runs after the switch, and failures are ignored because
// the new version is already in place.
void InstallLayout::prune(const std::optional<fs::path>& keep_previous) const {
  const auto current = current_version_dir();
  std::error_code ec;
  for (fs::directory_iterator it(versions(), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    // Per-entry errors get variables of their own; stored in `ec`, one entry that cannot be
    // compared or removed would end the loop.
    std::error_code same;
    if ((current && fs::equivalent(path, *current, same)) ||
        (keep_previous && fs::equivalent(path, *keep_previous, same)))
      continue;
    std::error_code removed;
    fs::remove_all(path, removed);
  }
  // Links named like `current` left by a crash between creating and renaming one.
  for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with(".current-")) {
      std::error_code removed;
      fs::remove(it->path(), removed);
    }
}

}  // namespace vmr
