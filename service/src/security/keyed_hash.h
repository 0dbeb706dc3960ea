// Hashes of secrets that the service must recognise but never keep: tokens and e-mail codes.
#pragma once

#include <string>
#include <string_view>

#include "security/secret_key.h"

namespace vmr::service::security {

// BLAKE2b-256 keyed with the per-database secret. Thread-safe (holds only the key).
class KeyedHasher {
 public:
  explicit KeyedHasher(SecretKey key) : key_(std::move(key)) {}

  // 64 lower-case hex digits. `domain` separates uses ("refresh", "code:register", ...), so that a
  // value valid in one role never matches a stored hash of another.
  std::string hash(std::string_view domain, std::string_view secret) const;

 private:
  SecretKey key_;
};

}  // namespace vmr::service::security
