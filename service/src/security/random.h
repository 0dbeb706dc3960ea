// Randomness and comparisons for secrets, from libsodium.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vmr::service::security {

// Initialises libsodium. Call once before anything else here; later calls do nothing. Fails only
// when the system cannot provide randomness.
vmr::Status init_sodium();

// 32 random bytes as base64url without padding (43 characters): bearer and refresh tokens.
std::string random_token();

// `count` random decimal digits, each uniformly distributed: e-mail codes.
std::string random_digits(std::size_t count);

// A random password of `length` characters from letters and digits that are hard to confuse
// (no 0/O, 1/l/I), for accounts whose password is shown once.
std::string random_password(std::size_t length);

// Compares two secrets in time that depends only on their lengths.
bool equal_secrets(std::string_view a, std::string_view b);

}  // namespace vmr::service::security
