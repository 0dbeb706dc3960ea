// The operating-system services the host's commands use, behind one narrow interface so that a
// second backend (another desktop system) can be added without touching the commands, and so that
// tests can swap any of them.
//
// Every call runs on the host's main thread. None of them throws; failures are values carrying the
// system's own error text.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace vmr {

class Platform {
 public:
  virtual ~Platform() = default;

  // The user's home directory.
  virtual Result<std::filesystem::path> home_dir() const = 0;

  // The per-user application configuration directory named after the application identifier
  // ($XDG_CONFIG_HOME/<identifier>, else ~/.config/<identifier>). Nothing is created.
  virtual Result<std::filesystem::path> app_config_dir() const = 0;

  // Shows the system's modal folder picker with the given title and no preset location, and waits.
  // nullopt means the user cancelled.
  virtual std::optional<std::filesystem::path> pick_folder(std::string_view title) = 0;

  // Receives the exit status of a tool the platform started; an error only when it could not start.
  using ToolDone = std::function<void(Result<int>)>;

  // Opens a URL with the user's default handler (the system opener tool) without waiting for it:
  // where no desktop is recognised the tool runs the browser itself until the browser ends.
  // `done` gets the tool's exit status from the main loop once the tool ends, or the error at once
  // (before this returns) when the tool cannot be started at all.
  virtual void open_url(std::string_view url, ToolDone done) = 0;

  // Opens a URL in the browser named by its application identifier (for example
  // "com.google.Chrome") and waits. A browser that is not installed gives a non-zero status; an
  // error only when an installed browser cannot be started.
  virtual Result<int> open_url_in_browser(std::string_view browser_id, std::string_view url) = 0;
};

}  // namespace vmr
