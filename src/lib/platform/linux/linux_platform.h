// The Linux backend of the platform interface.
//
// - The opener tool is `xdg-open`, run with the URL as its one argument; its end is reported from the
//   GLib main loop, so the host never waits for it.
// - A browser named by application identifier is started from its executable on PATH:
//   "com.google.Chrome" → `google-chrome`, else `chromium`; "com.microsoft.edgemac" →
//   `microsoft-edge`. The host waits only until the browser has started, not until it ends: a browser
//   that was not running yet stays in the foreground for its whole session, and waiting for that
//   would hold the main thread. A browser that is not on PATH (or an unknown identifier) gives
//   status 1.
// - The configuration directory is $XDG_CONFIG_HOME/<identifier> when XDG_CONFIG_HOME is an
//   absolute path, else <home>/.config/<identifier>. The home directory is $HOME when it is an
//   absolute path, else the user database's entry.
//
// The folder picker is the only part that needs GTK; it lives in linux_folder_picker.cpp so that
// everything else builds without GTK headers.
#pragma once

#include <string>

#include "platform/platform.h"

typedef struct _GtkWindow GtkWindow;

namespace vmr {

class LinuxPlatform final : public Platform {
 public:
  // `identifier` names the configuration directory; `parent` (not owned, may be null) is the window
  // the folder picker is modal for.
  LinuxPlatform(std::string identifier, GtkWindow* parent);

  Result<std::filesystem::path> home_dir() const override;
  Result<std::filesystem::path> app_config_dir() const override;
  std::optional<std::filesystem::path> pick_folder(std::string_view title) override;
  void open_url(std::string_view url, ToolDone done) override;
  Result<int> open_url_in_browser(std::string_view browser_id, std::string_view url) override;

 private:
  std::string identifier_;
  GtkWindow* parent_;
};

}  // namespace vmr
