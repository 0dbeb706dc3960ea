/*
 * Finds the user's directories from the environment, with the user database as a fallback, and
 * passes links to external programs through `linux_process`. The default opener reports its end
 * through a callback, whereas a named browser is looked up in a fixed table and only its start is
 * awaited.
 */
#include "platform/linux/linux_platform.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/errno_error.h"
#include "platform/linux/process.h"

namespace vmr {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOpener = "xdg-open";
constexpr int kNotInstalled = 1;

// Browser executables by application identifier, the first one found on PATH wins.
struct BrowserExecutables {
  std::string_view application;
  std::array<std::string_view, 2> names;  // an empty name ends the list
};

constexpr std::array<BrowserExecutables, 2> kBrowsers = {{
    {"com.google.Chrome", {"google-chrome", "chromium"}},
    {"com.microsoft.edgemac", {"microsoft-edge", ""}},
}};

// Unset, empty and relative values all give nullopt, so callers need a single fallback path.
std::optional<fs::path> absolute_env_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  fs::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

Result<fs::path> home_from_user_database() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // `getpwuid_r` returns the error code itself rather than setting errno; a missing entry is 0
  // with `found` null.
  if (const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found); rc != 0)
    return errno_error(rc);
  if (found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0')
    return Error{"无法确定用户主目录"};
  // The strings of `entry` point into `buffer`, so the path is copied out before the buffer goes
  // away.
  return fs::path(found->pw_dir);
}

std::optional<fs::path> find_browser(std::string_view application) {
  for (const BrowserExecutables& browser : kBrowsers) {
    if (browser.application != application) continue;
    for (const std::string_view name : browser.names) {
      if (name.empty()) break;
      // A name not found on PATH moves on to the next: without `google-chrome`, `chromium` is
      // tried.
      if (auto path = linux_process::find_on_path(name)) return path;
    }
  }
  return std::nullopt;
}

}  // namespace

LinuxPlatform::LinuxPlatform(std::string identifier, GtkWindow* parent)
    : identifier_(std::move(identifier)), parent_(parent) {}

Result<fs::path> LinuxPlatform::home_dir() const {
  if (auto home = absolute_env_path("HOME")) return *home;
  return home_from_user_database();
}

Result<fs::path> LinuxPlatform::app_config_dir() const {
  if (auto config = absolute_env_path("XDG_CONFIG_HOME")) return *config / identifier_;
  auto home = home_dir();
  if (!home) return home.error();
  return home.value() / ".config" / identifier_;
}

void LinuxPlatform::open_url(std::string_view url, ToolDone done) {
  linux_process::run_then({std::string(kOpener), std::string(url)}, std::move(done));
}

Result<int> LinuxPlatform::open_url_in_browser(std::string_view browser_id, std::string_view url) {
  const std::optional<fs::path> browser = find_browser(browser_id);
  // A missing browser is a status and not an error; errors are left for a browser that was found
  // but failed to start.
  if (!browser) return kNotInstalled;
  if (auto started = linux_process::start(*browser, {browser->filename().string(), std::string(url)});
      !started)
    return started.error();
  return 0;
}

}  // namespace vmr
