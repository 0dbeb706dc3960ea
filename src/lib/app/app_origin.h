// Where the interface is served from inside the host: its own URI scheme and origin.
#pragma once

#include <string_view>

namespace vmr {

inline constexpr std::string_view kAppScheme = "vellumora-app";
inline constexpr std::string_view kAppHost = "app";
inline constexpr std::string_view kAppOrigin = "vellumora-app://app";
inline constexpr std::string_view kEntryUrl = "vellumora-app://app/index.html";

}  // namespace vmr
