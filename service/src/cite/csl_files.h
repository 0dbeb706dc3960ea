// The CSL styles and locales the service offers, read from the folder the Word task pane's build
// writes them to: styles.json (the list of {"id", "title"}), styles/<id>.csl and locales/<lang>.xml.
// Names from a request become file names only when they have the form of a style id or a language
// tag, so no request can name a path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vmr::service::cite {

// "china-national-standard-gb-t-7714-2015-numeric": lower-case letters and digits in groups joined by
// single hyphens, at most 120 characters.
bool is_style_id(const std::string& id);
// "zh-CN", "en-US", "de": two or three lower-case letters, optionally "-" and two capitals or digits.
bool is_locale_tag(const std::string& tag);

// The file of the style or locale, when the name is well formed (it may not exist).
std::optional<std::filesystem::path> style_file(const std::filesystem::path& root, const std::string& id);
std::optional<std::filesystem::path> locale_file(const std::filesystem::path& root, const std::string& tag);

}  // namespace vmr::service::cite
