// Whole-file reads and writes for the host's commands, with the system's error text (prefixed by
// the path) on failure.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vmr::file_io {

// The whole content of a file (symbolic links followed).
Result<std::string> read_file(const std::filesystem::path& path);

// Creates or truncates `path` and writes `bytes` as its whole content. With `durable`, the data is
// flushed to the storage device before success is reported, so that a rename that follows cannot
// publish an empty file after a power loss. A failure can leave a partly written file behind.
Status write_file(const std::filesystem::path& path, std::string_view bytes, bool durable = false);

// Creates `dir` with any missing ancestors; an existing directory is success.
Status create_directories(const std::filesystem::path& dir);

}  // namespace vmr::file_io
