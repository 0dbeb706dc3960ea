// Password hashes: argon2id in libsodium's self-describing string form.
//
// Hashing is deliberately slow and memory-hungry, so at most a few run at once whatever the number
// of connections; the others wait their turn. Call it outside any database lock.
#pragma once

#include <cstddef>
#include <memory>
#include <semaphore>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vmr::service::security {

struct PasswordCost {
  unsigned long long operations;
  std::size_t memory_bytes;

  // libsodium's "interactive" limits: the production setting.
  static PasswordCost interactive();
  // The smallest limits argon2id allows: for tests only, where speed matters and strength does not.
  static PasswordCost minimum();
};

class PasswordHasher {
 public:
  // Also makes the stand-in hash that verify_missing() checks against; fails when the system lacks
  // the memory `cost` asks for.
  static vmr::Result<std::unique_ptr<PasswordHasher>> create(PasswordCost cost);

  explicit PasswordHasher(PasswordCost cost) : cost_(cost), slots_(kConcurrentHashes) {}
  PasswordHasher(const PasswordHasher&) = delete;
  PasswordHasher& operator=(const PasswordHasher&) = delete;

  // The hash string to store. Fails only when the system lacks the memory the cost asks for.
  vmr::Result<std::string> hash(std::string_view password);
  // True when `password` matches `stored`; false for a mismatch and for a malformed `stored`.
  bool verify(std::string_view stored, std::string_view password);
  // Does the work of verify() against a hash no password matches and gives false: for sign-ins with
  // an unknown address, which must take as long as those with a wrong password.
  bool verify_missing(std::string_view password);

 private:
  // Two cores here; more hashes at once would only queue for the CPU while holding their memory.
  static constexpr std::ptrdiff_t kConcurrentHashes = 2;

  PasswordCost cost_;
  std::string stand_in_hash_;
  std::counting_semaphore<> slots_;
};

}  // namespace vmr::service::security
