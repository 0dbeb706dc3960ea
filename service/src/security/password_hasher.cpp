#include "security/password_hasher.h"

#include <sodium.h>

#include "security/random.h"

namespace vmr::service::security {
namespace {

// Holds one hashing slot for its lifetime.
class Slot {
 public:
  explicit Slot(std::counting_semaphore<>& slots) : slots_(slots) { slots_.acquire(); }
  ~Slot() { slots_.release(); }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

 private:
  std::counting_semaphore<>& slots_;
};

}  // namespace

PasswordCost PasswordCost::interactive() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost PasswordCost::minimum() {
  return {crypto_pwhash_argon2id_OPSLIMIT_MIN, crypto_pwhash_argon2id_MEMLIMIT_MIN};
}

vmr::Result<std::unique_ptr<PasswordHasher>> PasswordHasher::create(PasswordCost cost) {
  auto hasher = std::make_unique<PasswordHasher>(cost);
  // The stand-in is the hash of a random password nobody knows, made with the same cost as real
  // hashes so that checking against it takes as long.
  vmr::Result<std::string> stand_in = hasher->hash(random_token());
  if (!stand_in) return stand_in.error();
  hasher->stand_in_hash_ = std::move(stand_in).value();
  return hasher;
}

vmr::Result<std::string> PasswordHasher::hash(std::string_view password) {
  Slot slot(slots_);
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost_.operations, cost_.memory_bytes,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return vmr::Error{"hashing a password ran out of memory"};
  }
  return std::string(out);
}

bool PasswordHasher::verify(std::string_view stored, std::string_view password) {
  std::string terminated(stored);
  if (terminated.size() >= crypto_pwhash_STRBYTES) return false;
  Slot slot(slots_);
  return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

bool PasswordHasher::verify_missing(std::string_view password) {
  (void)verify(stand_in_hash_, password);
  return false;
}

}  // namespace vmr::service::security
