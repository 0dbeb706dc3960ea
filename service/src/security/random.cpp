/*
 * Draws tokens, digit codes and passwords from libsodium's random generator and compares secrets
 * in constant time. init_sodium() must have succeeded before the other functions are used.
 */
#include "security/random.h"

#include <sodium.h>

#include <array>

namespace vmr::service::security {
namespace {

constexpr std::size_t kTokenBytes = 32;
constexpr std::string_view kPasswordAlphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";

}  // namespace

vmr::Status init_sodium() {
  if (sodium_init() < 0) return vmr::Error{"libsodium could not be initialised"};
  return vmr::Ok{};
}

std::string random_token() {
  std::array<unsigned char, kTokenBytes> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  constexpr int kVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  std::string text(sodium_base64_ENCODED_LEN(kTokenBytes, kVariant), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), kVariant);
  // The encoded length counts the terminator: 32 bytes need 44 characters here, and cutting at the
  // first zero leaves 43.
  text.resize(text.find('\0'));
  sodium_memzero(bytes.data(), bytes.size());
  return text;
}

std::string random_digits(std::size_t count) {
  std::string digits;
  digits.reserve(count);
  for (std::size_t i = 0; i < count; ++i) digits += static_cast<char>('0' + randombytes_uniform(10));
  return digits;
}

std::string random_password(std::size_t length) {
  std::string password;
  password.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    // randombytes_uniform() avoids the bias a plain remainder would give, as 256 is not a multiple
    // of the 56 characters.
    password += kPasswordAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kPasswordAlphabet.size()))];
  }
  return password;
}

bool equal_secrets(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Two empty secrets are equal without passing their possibly null pointers on.
  return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace vmr::service::security
