// Checks on text that arrives from outside (request bodies, headers, the command line).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vmr::service::shell {

// The number of characters (code points) in `text`, or nullopt when it is not valid UTF-8 (overlong
// forms, surrogates and values above U+10FFFF count as invalid).
std::optional<std::size_t> utf8_characters(std::string_view text);

}  // namespace vmr::service::shell
