#include "http/static_site.h"

#include <optional>
#include <string>
#include <system_error>

#include "http/media_types.h"

namespace vmr::service::http {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kEntryDocument = "index.html";
// Bundled assets carry a content hash in their names, so a name never changes its content.
constexpr std::string_view kImmutableCache = "public, max-age=31536000, immutable";
// Pages load only this site's own scripts and styles (no eval), connect only to this service, and
// may not be framed by another site.
constexpr std::string_view kPagePolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "font-src 'self' data:; connect-src 'self'; worker-src 'self' blob:; frame-src 'self' blob:; "
    "object-src 'none'; base-uri 'self'; form-action 'self'; frame-ancestors 'none'";
// The Word task pane also loads the Office add-in runtime, which Word requires from its own origin.
constexpr std::string_view kWordPanePolicy =
    "default-src 'self'; script-src 'self' https://appsforoffice.microsoft.com; style-src 'self' "
    "'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'; "
    "object-src 'none'; base-uri 'self'; form-action 'self'; frame-ancestors 'none'";

enum class Found { file, missing, outside };

struct Lookup {
  Found found = Found::missing;
  fs::path path;
};

bool is_within(const fs::path& path, const fs::path& root) {
  fs::path relative = path.lexically_relative(root);
  return !relative.empty() && *relative.begin() != "..";
}

// Resolves `relative` (no ".." segments, no leading "/") under the canonical `root`, following
// symbolic links, and reports whether it is a regular file that stays inside the root.
Lookup look_up(const fs::path& root, const std::string& relative) {
  std::error_code error;
  fs::path resolved = fs::canonical(root / relative, error);
  if (error) return {};
  if (!is_within(resolved, root)) return {Found::outside, {}};
  if (!fs::is_regular_file(resolved, error)) return {};
  return {Found::file, resolved};
}

std::optional<fs::path> canonical_root(const fs::path& root) {
  std::error_code error;
  fs::path resolved = fs::canonical(root, error);
  if (error) return std::nullopt;
  return resolved;
}

Problem site_unavailable() {
  return Problem{503,
                 "The website is not available: this service has no interface build (index.html) in its "
                 "web root. Build the interface or start the service with --web-root.",
                 {},
                 false};
}

Outcome<Reply> file_reply(const fs::path& file, std::string_view relative) {
  vmr::Result<Reply> opened = Reply::file_at(file, std::string(media_type_for(file.filename().string())));
  if (!opened) return internal_error(opened.error(), "website");
  Reply reply = std::move(opened).value();
  if (file.extension() == ".html") {
    reply.with_header("Cache-Control", "no-cache");
    bool pane = relative.starts_with("word-addin/");
    reply.with_header("Content-Security-Policy", std::string(pane ? kWordPanePolicy : kPagePolicy));
    reply.with_header("X-Frame-Options", "DENY");
  } else if (relative.starts_with("assets/") || relative.starts_with("word-addin/assets/")) {
    reply.with_header("Cache-Control", std::string(kImmutableCache));
  }
  return reply;
}

}  // namespace

bool StaticSite::has_entry_document() const {
  std::optional<fs::path> root = canonical_root(root_);
  return root && look_up(*root, std::string(kEntryDocument)).found == Found::file;
}

Outcome<Reply> StaticSite::serve(std::string_view path) const {
  for (const auto& [prefix, handler] : mounts_)
    if (path.starts_with(prefix)) return handler(path);
  std::optional<fs::path> root = canonical_root(root_);
  if (!root) return site_unavailable();
  Lookup entry = look_up(*root, std::string(kEntryDocument));
  if (entry.found != Found::file) return site_unavailable();

  std::string relative(path);
  relative.erase(0, relative.find_first_not_of('/'));
  if (relative.empty() || relative.back() == '/') relative += kEntryDocument;

  for (const std::string& candidate : {relative, relative + ".html"}) {
    Lookup lookup = look_up(*root, candidate);
    if (lookup.found == Found::outside) return not_found();
    if (lookup.found == Found::file) return file_reply(lookup.path, candidate);
  }
  return file_reply(entry.path, kEntryDocument);
}

}  // namespace vmr::service::http
