// The application's URL scheme and the share deep link carried in it:
//   vellumora://share/<public id>?code=<launch code>
// The public id has 16 to 64 characters and the launch code 24 to 128, each from A–Z, a–z, 0–9, "_"
// and "-"; the host is exactly "share" (the scheme is compared without case, as the parser lowers
// it); no port, user information or fragment (not even an empty "#"); the query is the one "code"
// parameter. The interface applies the same rules (interface/foundation/deepLink); a shared table of
// links keeps the two in agreement.
#pragma once

#include <cstddef>
#include <string_view>

#include "url/url.h"

namespace vmr {

inline constexpr std::string_view kAppScheme = "vellumora";

// Longer arguments are not taken for links at all: nothing valid comes near this.
inline constexpr std::size_t kMaxAppUrlLength = 2048;

// True when every byte of `text` is an ASCII letter or digit, "_" or "-", and its length in bytes
// lies in min..max inclusive.
bool is_base64url(std::string_view text, std::size_t min, std::size_t max);

// The test of a parsed URL. `text` is the URL as it arrived: the parser drops an empty fragment, so
// a "#" is looked for there.
bool is_valid_share_deep_link(const Url& url, std::string_view text);

// Parses `text` and tests it; false for text that does not parse, or is longer than
// kMaxAppUrlLength.
bool is_valid_share_deep_link(std::string_view text);

// Whether a command-line argument is a URL of the application's scheme ("vellumora:", any case).
bool is_app_url(std::string_view argument);

}  // namespace vmr
