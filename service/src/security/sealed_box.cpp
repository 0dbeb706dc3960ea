/*
 * Encrypts and decrypts short texts, with keys and sealed values passed as hex. Both directions
 * decode the key through key_from_hex(); seal() writes nonce, tag and cipher text into one buffer,
 * and open_sealed() takes the same layout apart. The nonce is not secret but is needed for
 * opening, so it travels with the text.
 */
#include "security/sealed_box.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <vector>

namespace vmr::service::security {
namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Accepts only hex digits in full pairs. The odd-length test is needed because the halved size
// rounds down, and the null arguments make libsodium reject separators and trailing characters.
std::optional<std::vector<unsigned char>> from_hex(std::string_view hex) {
  std::vector<unsigned char> bytes(hex.size() / 2);
  std::size_t length = 0;
  if (hex.size() % 2 != 0 ||
      sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), nullptr, &length, nullptr) != 0 ||
      length != bytes.size()) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<Key> key_from_hex(std::string_view hex) {
  std::optional<std::vector<unsigned char>> bytes = from_hex(hex);
  if (!bytes || bytes->size() != crypto_secretbox_KEYBYTES) return std::nullopt;
  Key key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

std::string to_hex(const std::vector<unsigned char>& bytes) {
  // sodium_bin2hex() also writes a terminator, so the buffer has one extra character, removed
  // again below.
  std::string hex(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  hex.pop_back();
  return hex;
}

}  // namespace

std::string seal(std::string_view key_hex, std::string_view plain) {
  std::optional<Key> key = key_from_hex(key_hex);
  if (!key) return {};
  // With a 24-byte nonce and a 16-byte tag, a 5-byte text gives 45 bytes, or 90 hex digits.
  std::vector<unsigned char> out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  randombytes_buf(out.data(), crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), out.data(),
                        key->data());
  sodium_memzero(key->data(), key->size());
  return to_hex(out);
}

std::optional<std::string> open_sealed(std::string_view key_hex, std::string_view sealed) {
  std::optional<Key> key = key_from_hex(key_hex);
  std::optional<std::vector<unsigned char>> bytes = from_hex(sealed);
  // The length test keeps the unsigned subtractions below from wrapping. Exactly nonce plus tag is
  // allowed: it is a sealed empty text.
  if (!key || !bytes || bytes->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return std::nullopt;
  }
  std::size_t cipher_length = bytes->size() - crypto_secretbox_NONCEBYTES;
  std::string plain(cipher_length - crypto_secretbox_MACBYTES, '\0');
  int opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                          bytes->data() + crypto_secretbox_NONCEBYTES, cipher_length,
                                          bytes->data(), key->data());
  // Wiped before the result is tested, so a failed opening clears this copy too.
  sodium_memzero(key->data(), key->size());
  if (opened != 0) return std::nullopt;
  return plain;
}

}  // namespace vmr::service::security
