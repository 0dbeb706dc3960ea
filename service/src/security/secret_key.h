// The per-database secret that keys the hashes of stored tokens and codes.
//
// It lives in a file next to the database, readable by its owner only, so that a copy of the
// database alone does not let anyone test guesses of e-mail codes or tokens against the hashes.
// Losing the file signs everybody out and voids pending codes; nothing else is lost.
#pragma once

#include <array>
#include <filesystem>

#include "core/result.h"

namespace vmr::service::security {

class SecretKey {
 public:
  static constexpr std::size_t kSize = 32;

  // Reads the key from `file`, or creates the file with a new random key (mode 0600, written to a
  // temporary file and linked into place, so that two processes starting together agree on one key).
  // Fails when the file exists but is not exactly kSize bytes, or cannot be read or written.
  static vmr::Result<SecretKey> load_or_create(const std::filesystem::path& file);
  // A random key that is never stored; for tests.
  static SecretKey random();

  SecretKey(const SecretKey&) = default;
  SecretKey& operator=(const SecretKey&) = default;
  // Wipes the bytes.
  ~SecretKey();

  const std::array<unsigned char, kSize>& bytes() const { return bytes_; }

 private:
  SecretKey() = default;
  std::array<unsigned char, kSize> bytes_{};
};

}  // namespace vmr::service::security
