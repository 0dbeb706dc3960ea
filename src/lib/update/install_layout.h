// The per-user installation the updater replaces, and the atomic switch between versions.
//
//   <root>/versions/<version>/bin/vellumora   one complete build per folder
//   <root>/current -> versions/<version>      the version that starts; changed by one rename
//
// Installing unpacks into a fresh staging folder next to the others, flushes it to disk, gives it
// its version's name and only then points `current` at it, so a crash at any moment leaves
// `current` naming a complete build. The version that was current before is kept for one roll-back;
// older ones and leftovers of interrupted installs are removed.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vmr {

// The moments an update passes through, in order; tests stop the process at each of them.
enum class UpdateStep { kDownloading, kVerified, kUnpacking, kBeforeSwitch, kAfterSwitch };
using StepHook = std::function<void(UpdateStep)>;

inline constexpr std::string_view kExecutableInVersion = "bin/vellumora";

class InstallLayout {
 public:
  // The layout that contains `executable` (a path such as /proc/self/exe resolves to), or nullopt
  // when the running build was not installed this way (a system package, a build folder).
  static std::optional<InstallLayout> containing(const std::filesystem::path& executable);
  explicit InstallLayout(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path versions() const { return root_ / "versions"; }
  std::filesystem::path current_link() const { return root_ / "current"; }
  std::filesystem::path current_executable() const { return current_link() / kExecutableInVersion; }
  // The folder `current` names, or nullopt when the link is missing.
  std::optional<std::filesystem::path> current_version_dir() const;

  // A new file in the versions folder for a download (same file system as the install, so nothing
  // crosses devices); removed by the next install if the process dies before that.
  Result<std::filesystem::path> new_download_path() const;

  // Installs the verified archive as `version` and makes it current. The archive must have been
  // verified by the caller. On failure `current` is unchanged and the staging folder removed.
  Status install(std::string_view version, const std::filesystem::path& verified_archive,
                 const StepHook& hook = {}) const;

  // Sets up a fresh layout from an unpacked build folder (used by the per-user install).
  Status adopt(std::string_view version, const std::filesystem::path& build_dir) const;

 private:
  Status switch_current(const std::string& version) const;
  void prune(const std::optional<std::filesystem::path>& keep_previous) const;

  std::filesystem::path root_;
};

}  // namespace vmr
