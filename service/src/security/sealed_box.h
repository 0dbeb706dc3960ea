// Authenticated secret-key encryption of short texts (libsodium's secretbox: XSalsa20-Poly1305) for
// values the service must give back later but must not keep readable.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vmr::service::security {

// `key_hex` is 64 hex digits (32 bytes), such as a KeyedHasher::hash. The sealed form is hex: a fresh
// random nonce, then the cipher text with its tag. Empty when `key_hex` is not a key.
std::string seal(std::string_view key_hex, std::string_view plain);

// The text sealed with `key_hex`; nullopt when the key is wrong or `sealed` was altered or malformed.
std::optional<std::string> open_sealed(std::string_view key_hex, std::string_view sealed);

}  // namespace vmr::service::security
