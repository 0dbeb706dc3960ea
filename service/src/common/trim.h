// White space cut off both ends of text: typed input, header values, lines read from a PDF.
#pragma once

#include <cstddef>
#include <string_view>

namespace vmr::service::common {

// What isspace() takes for white space in the C locale: space, tab, line feed, vertical tab, form
// feed, carriage return.
inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";
// Space and tab: the optional white space around HTTP header values and list entries.
inline constexpr std::string_view kAsciiBlank = " \t";

// `text` without the leading and trailing bytes that are in `spaces`; a view into `text`.
constexpr std::string_view trim(std::string_view text, std::string_view spaces = kAsciiSpace) {
  const std::size_t first = text.find_first_not_of(spaces);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(spaces) - first + 1);
}

// `text` without leading and trailing spaces and tabs.
constexpr std::string_view trim_blanks(std::string_view text) { return trim(text, kAsciiBlank); }

}  // namespace vmr::service::common
