// Starting system tools with an argument vector (never through a shell), with the host's
// environment, standard streams and nothing else: descriptors above stderr are not inherited.
#pragma once

#include <filesystem>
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

// Runs `argv[0]` (looked up on PATH) with `argv` and waits for it to end. Gives its exit status, or
// 128 plus the signal number when a signal ended it. An error, with the system's text, only when
// the program cannot be started.
Result<int> run_and_wait(const std::vector<std::string>& argv);

// Starts `program` with `argv` and returns once it runs, without waiting for it to end; a
// background thread collects its exit status so that no zombie is left. An error only when it
// cannot be started.
Status start(const std::filesystem::path& program, const std::vector<std::string>& argv);

}  // namespace vmr::linux_process
