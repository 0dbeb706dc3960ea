/*
 * Turns a requested path into an open descriptor only when it lies below a granted folder.
 * Granting records up to two spellings of a folder, both tied to its resolved directory; a lookup
 * strips the matching spelling from the path, and what is left is walked one component at a time
 * from that directory. The lookup is purely textual and only the walk sees links, so a path that
 * is covered can still be refused when it is opened.
 */
#include "scope/fs_scope.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/errno_error.h"

namespace vmr {
namespace fs = std::filesystem;
namespace {

Error refused(const fs::path& path, std::string_view why) {
  return Error{"path not allowed on the configured scope: " + path.string() + " (" + std::string(why) + ")"};
}

// The components of `path` below `root`, or nullopt when `path` is not lexically below it.
std::optional<std::vector<fs::path>> components_below(const fs::path& root, const fs::path& path) {
  auto r = root.begin();
  auto p = path.begin();
  // A root with a trailing slash ends in an empty element, so "/a/b/" and "/a/b" match the same
  // paths. Comparing whole components keeps "/a/bc" from passing as something below "/a/b".
  for (; r != root.end() && !r->empty(); ++r, ++p)
    if (p == path.end() || *p != *r) return std::nullopt;
  std::vector<fs::path> rest;
  for (; p != path.end(); ++p)
    if (!p->empty()) rest.push_back(*p);  // a trailing '/' gives an empty last element
  return rest;
}

bool has_dot_components(const fs::path& path) {
  return std::ranges::any_of(path, [](const fs::path& c) { return c == "." || c == ".."; });
}

}  // namespace

Status FsScope::grant_recursive(const fs::path& dir) {
  std::error_code ec;
  const fs::path real = fs::canonical(dir, ec);
  if (ec) return Error{ec.message()};
  if (!fs::is_directory(real, ec)) return Error{std::string(std::strerror(ENOTDIR))};
  // Granting a link /alias that points to /papers accepts both spellings, and both open from
  // /papers. An already resolved path yields the same form twice and is stored once; a relative
  // one adds only its resolved form.
  for (const fs::path& form : {dir.lexically_normal(), real}) {
    const bool known = std::ranges::any_of(roots_, [&](const Root& r) { return r.granted == form; });
    if (form.is_absolute() && !known) roots_.push_back(Root{form, real});
  }
  return Ok{};
}

bool FsScope::covers(const fs::path& path) const { return find_root(path).has_value(); }

std::optional<std::pair<const FsScope::Root*, std::vector<fs::path>>> FsScope::find_root(
    const fs::path& path) const {
  if (!path.is_absolute() || has_dot_components(path)) return std::nullopt;
  // The first match in grant order wins. The granted folder itself leaves no components and is not
  // covered, which is why open may use rest.back() without a check.
  for (const Root& root : roots_)
    if (auto rest = components_below(root.granted, path); rest && !rest->empty())
      return std::make_pair(&root, std::move(*rest));
  return std::nullopt;
}

Result<UniqueFd> FsScope::open(const fs::path& path, int flags, mode_t mode) const {
  if (!path.is_absolute()) return refused(path, "not an absolute path");
  if (has_dot_components(path)) return refused(path, "'.' or '..' in the path");
  const auto found = find_root(path);
  if (!found) return refused(path, "outside the granted folders");
  const auto& [root, rest] = *found;

  UniqueFd dir(::open(root->real.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return errno_error(errno, root->real.string());
  // Walk down without following links, so a link inside the folder cannot lead out of it.
  for (std::size_t i = 0; i + 1 < rest.size(); ++i) {
    UniqueFd next(::openat(dir.get(), rest[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      // With O_DIRECTORY and O_NOFOLLOW together a link can report ENOTDIR instead of ELOOP, just
      // as a plain file does, so both share one message.
      if (errno == ELOOP || errno == ENOTDIR) return refused(path, "symbolic link or non-folder on the way");
      return errno_error(errno, path.string());
    }
    dir = std::move(next);
  }
  // Non-blocking, so that a FIFO or a device cannot hold the host in open(2); only regular files are
  // handed out, and they get their blocking mode back.
  UniqueFd file(::openat(dir.get(), rest.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode));
  if (!file.valid()) {
    if (errno == ELOOP) return refused(path, "symbolic link");
    return errno_error(errno, path.string());
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return errno_error(errno, path.string());
  if (!S_ISREG(info.st_mode)) return refused(path, "not a regular file");
  const int status_flags = ::fcntl(file.get(), F_GETFL);
  // Clears only O_NONBLOCK and writes the other status flags back, so one such as O_APPEND from
  // the caller survives.
  if (status_flags < 0 || ::fcntl(file.get(), F_SETFL, status_flags & ~O_NONBLOCK) != 0)
    return errno_error(errno, path.string());
  return file;
}

}  // namespace vmr
