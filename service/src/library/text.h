// UTF-8 text from outside the service (file names, PDF metadata, typed names) made safe to store
// and show: valid UTF-8, no control characters, bounded length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace vmr::service::library {

// `text` with every invalid UTF-8 sequence replaced by U+FFFD, tabs and line breaks turned into
// spaces and every other control character (U+0000..U+001F, U+007F..U+009F) removed.
std::string clean_text(std::string_view text);

// As clean_text, then runs of white space collapsed to one space and both ends trimmed.
std::string clean_line(std::string_view text);

// True when `text` is valid UTF-8.
bool is_valid_utf8(std::string_view text);

// True when `text` is valid UTF-8 without control characters (tab and line breaks included).
bool is_clean(std::string_view text);

// True when `text` holds a bidirectional control (embedding, override, isolate, mark) or a
// zero-width character (U+200B..U+200D, U+2060, U+FEFF). Invalid bytes are skipped.
bool has_invisible_format(std::string_view text);

// `text` with those characters removed; every other byte kept as it is.
std::string without_invisible_format(std::string_view text);

// `text` without leading and trailing ASCII white space and U+3000 (the ideographic space).
std::string_view trim(std::string_view text);

// The code point of the UTF-8 sequence at `at` and its length (a stray byte stands for itself, length 1).
std::pair<unsigned, std::size_t> code_point_at(std::string_view text, std::size_t at);

// The number of code points in valid UTF-8 text.
std::size_t code_points(std::string_view text);

// The longest prefix of valid UTF-8 `text` that has at most `limit` code points.
std::string_view first_code_points(std::string_view text, std::size_t limit);

// `text` in lower case, ASCII letters only (other bytes unchanged).
std::string ascii_lower(std::string_view text);

}  // namespace vmr::service::library
