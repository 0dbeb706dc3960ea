// Where a download lands: a file name made safe from the name the page suggested, placed in the
// downloads folder under a name no other file has ("paper.pdf", "paper (1).pdf", "paper (2).pdf", …).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vmr {

// The last path component of `suggested` with control characters replaced by '_', surrounding white
// space and leading dots removed, cut to at most 200 bytes (keeping the extension and whole UTF-8
// sequences); "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

// Creates an empty file in `dir` (which must exist) under the safe form of `suggested`, numbering the
// name when it is taken, and gives its path. Creating the file reserves the name, so two downloads
// never share one. Errors carry the system's text.
Result<std::filesystem::path> reserve_download_file(const std::filesystem::path& dir,
                                                    std::string_view suggested);

}  // namespace vmr
