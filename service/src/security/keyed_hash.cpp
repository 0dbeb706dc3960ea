/*
 * Computes libsodium's keyed generic hash over a length byte, the domain and the secret, and
 * returns it as lowercase hex, so equal inputs under the same key give equal text.
 */
#include "security/keyed_hash.h"

#include <sodium.h>

#include <array>

namespace vmr::service::security {

std::string KeyedHasher::hash(std::string_view domain, std::string_view secret) const {
  std::array<unsigned char, crypto_generichash_BYTES> digest{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, key_.bytes().data(), key_.bytes().size(), digest.size());
  // The domain's length goes first, so that ("ab", "c") and ("a", "bc") differ.
  unsigned char length = static_cast<unsigned char>(domain.size());
  crypto_generichash_update(&state, &length, 1);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(domain.data()), domain.size());
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
  crypto_generichash_final(&state, digest.data(), digest.size());

  // sodium_bin2hex also writes a terminating NUL, so the buffer has one extra character, dropped
  // afterwards.
  std::string hex(digest.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  hex.pop_back();
  return hex;
}

}  // namespace vmr::service::security
