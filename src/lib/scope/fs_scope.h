// The file-system scope: the folders the page may open, read and write files in.
//
// The permission set grants no path; folders are granted at run time (the local PDF store grants
// the chosen folder) and stay granted until the host ends. A granted folder covers everything below
// it. Access never leaves a granted folder: paths are taken lexically ("..", "." and relative paths
// are refused) and then opened component by component below the granted folder without following
// symbolic links, so a link inside the folder that points elsewhere is refused too.
//
// Not thread-safe: used from the host's main thread only.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "core/result.h"
#include "core/unique_fd.h"

namespace vmr {

class FsScope {
 public:
  // Grants `dir` recursively. The directory itself is resolved once, here (links in the given path
  // are followed at grant time). Fails with the system's text when it cannot be resolved or is not
  // a directory. Granting the same folder twice is harmless.
  Status grant_recursive(const std::filesystem::path& dir);

  // Opens `path` with open(2) `flags` (O_CREAT allowed, with `mode`) when it lies inside a granted
  // folder. Gives an error naming the refusal when it does not, and the system's text when the
  // open itself fails.
  Result<UniqueFd> open(const std::filesystem::path& path, int flags, mode_t mode = 0644) const;

  // Whether `path` lies lexically inside a granted folder (no file-system access).
  bool covers(const std::filesystem::path& path) const;

  bool empty() const { return roots_.empty(); }

 private:
  struct Root {
    std::filesystem::path granted;  // the form the folder was granted under (lexically normal)
    std::filesystem::path real;     // the same folder with every link resolved at grant time
  };
  std::optional<std::pair<const Root*, std::vector<std::filesystem::path>>> find_root(
      const std::filesystem::path& path) const;

  std::vector<Root> roots_;
};

}  // namespace vmr
