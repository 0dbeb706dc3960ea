// The running build's version and the public key its updates must be signed with.
//
// Kept in a unit of its own, linked into each executable, so that the updater's end-to-end builds can
// carry another version and a test key without a second build of the host (see src/CMakeLists.txt).
#pragma once

#include <string_view>

namespace vmr {

std::string_view release_version();
std::string_view update_public_key();

}  // namespace vmr
