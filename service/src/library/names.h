// The rules for the names the library stores: group names, paper file names and Chinese titles.
// Refusals are 400s whose detail the library screens show as they stand (in Chinese).
//
// Names typed by the user (renaming, a Chinese title) are checked and refused when bad; the name of
// an uploaded file comes from the sender's file system and is cleaned instead, so that an odd name
// never costs the user the upload.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "http/problem.h"

namespace vmr::service::library {

inline constexpr std::size_t kMaxGroupNameCharacters = 100;
inline constexpr std::size_t kMaxFileNameCharacters = 255;
inline constexpr std::size_t kMaxChineseTitleCharacters = 1024;

// Every typed name below is refused when it holds a bidirectional control or a zero-width character
// (text.h: has_invisible_format), which would make it read differently from what it is.

// A group name: trimmed, 1 to kMaxGroupNameCharacters characters, no control characters, not "." or
// "..".
http::Outcome<std::string> check_group_name(std::string_view raw);

// A paper's new file name: trimmed, 1 to kMaxFileNameCharacters characters, no "/" or "\", no
// control characters, not "." or "..".
http::Outcome<std::string> check_file_name(std::string_view raw);

// A Chinese title: trimmed, at most kMaxChineseTitleCharacters characters, no control characters.
// Empty (or blank) clears the title: nullopt.
http::Outcome<std::optional<std::string>> check_chinese_title(std::string_view raw);

// The name an uploaded file is stored under: the last segment of whatever path the sender gave
// (split at "/" and "\"), invalid UTF-8 replaced, control characters, bidirectional controls and
// zero-width characters removed, trimmed, and cut to
// kMaxFileNameCharacters characters keeping its extension. nullopt when nothing usable remains
// (empty, or only dots).
std::optional<std::string> clean_upload_name(std::string_view raw);

}  // namespace vmr::service::library
