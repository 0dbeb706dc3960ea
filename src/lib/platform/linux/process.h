// Starting system tools with an argument vector (never through a shell), with the host's
// environment, standard streams and nothing else: descriptors above stderr are not inherited.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace vmr::linux_process {

// The first executable regular file named `name` in the directories of PATH (the system's default
// search path when PATH is unset). Empty PATH entries are skipped rather than read as the working
// directory.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

// Starts `argv[0]` (looked up on PATH) with `argv` and returns without waiting. `on_exit` gets its
// exit status, or 128 plus the signal number when a signal ended it, from the GLib main loop of the
// calling thread's default context once it ends. When the program cannot be started, `on_exit` gets
// the error, with the system's text, before this returns.
void run_then(const std::vector<std::string>& argv, std::function<void(Result<int>)> on_exit);

// Starts `program` with `argv` and returns once it runs, without waiting for it to end; a
// background thread collects its exit status so that no zombie is left. An error only when it
// cannot be started.
Status start(const std::filesystem::path& program, const std::vector<std::string>& argv);

}  // namespace vmr::linux_process
