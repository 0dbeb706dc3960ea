// The release manifest served at the update endpoint, and the choice of this build's entry.
//
// Fields read: `version` (semantic version), `notes`, `pub_date`, and either `platforms` (an object
// whose keys name builds, each value with `url` and `signature`) or a top-level `url` and
// `signature` that apply to every build. The signature is the signature file's text in Base64.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "update/semver.h"

namespace vmr {

// Where the service offers this platform's releases, on the service origin.
inline constexpr std::string_view kUpdateEndpointPath = "/releases/linux/latest.json";

struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;  // the signature file's text, decoded from Base64
  nlohmann::json raw;
};

// This build's manifest keys, most specific first ("linux-x86_64-app", "linux-x86_64" here).
std::span<const std::string_view> platform_keys();

// Reads a manifest body. Errors: not JSON, a missing or invalid version, or no `url`/`signature`
// for any of `keys` (nor at the top level).
Result<Release> parse_manifest(std::string_view body, std::span<const std::string_view> keys);

// True when `offered` is greater than `running`; an invalid offered version is an error.
Result<bool> is_newer(std::string_view offered, std::string_view running);

}  // namespace vmr
