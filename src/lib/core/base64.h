// Standard base64 (with padding), used to carry bytes across the page bridge as JSON text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vmr {

std::string base64_encode(std::string_view bytes);
// nullopt when `text` is not valid padded base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace vmr
