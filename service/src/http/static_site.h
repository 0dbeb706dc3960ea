// Serves the website build (the interface's bundler output) from a directory on disk.
//
// A path that names a file under the web root is served with its media type; failing that, the path
// plus ".html"; failing that, the entry document index.html, so that the application's own addresses
// (such as /app/paper/12) load the app. Nothing outside the web root is ever read: symbolic links
// that lead out of it are refused with 404 (".." and NUL are refused earlier, by
// check_request_target). Without an index.html every path answers 503.
//
// Thread-safe: it holds no state beyond the root, which is resolved again on every request so that
// the build may be replaced while the service runs.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/problem.h"
#include "http/reply.h"

namespace vmr::service::http {

class StaticSite {
 public:
  explicit StaticSite(std::filesystem::path web_root) : root_(std::move(web_root)) {}

  const std::filesystem::path& root() const { return root_; }
  // True when the root holds an entry document; for the start-up warning.
  bool has_entry_document() const;

  // Answers a GET or HEAD of the decoded, already checked, non-API `path`.
  Outcome<Reply> serve(std::string_view path) const;

  // Paths under `prefix` (such as "/releases/") are answered by `handler` instead of the web root.
  // Set up before the server starts.
  using Mount = std::function<Outcome<Reply>(std::string_view path)>;
  void mount(std::string prefix, Mount handler) {
    mounts_.emplace_back(std::move(prefix), std::move(handler));
  }

 private:
  std::filesystem::path root_;
  std::vector<std::pair<std::string, Mount>> mounts_;
};

}  // namespace vmr::service::http
