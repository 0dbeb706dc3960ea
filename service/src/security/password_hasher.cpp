/*
 * Hashes and checks passwords under two separate limits. admit() counts callers against capacity_
 * and hands out an Admission; hash(), verify() and verify_missing() ask for one as proof of a
 * place, then go through hash_now() or verify_now(), which block in a Slot until one of slots_ is
 * free. create() skips admission, since no other caller can hold the new object yet.
 */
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

vmr::Result<std::unique_ptr<PasswordHasher>> PasswordHasher::create(PasswordCost cost, std::size_t queue) {
  auto hasher = std::make_unique<PasswordHasher>(cost, queue);
  // The stand-in is the hash of a random password nobody knows, made with the same cost as real
  // hashes so that checking against it takes as long.
  vmr::Result<std::string> stand_in = hasher->hash_now(random_token());
  if (!stand_in) return stand_in.error();
  hasher->stand_in_hash_ = std::move(stand_in).value();
  return hasher;
}

// Takes a place by compare-and-swap, so concurrent callers cannot push the count past capacity_. A
// failed swap reloads `held` and the limit is tested again. With a queue of 16 the capacity is 18:
// a caller that finds 17 gets the last place, one that finds 18 gets nullopt.
std::optional<PasswordHasher::Admission> PasswordHasher::admit() {
  std::size_t held = admitted_.load();
  do {
    if (held >= capacity_) return std::nullopt;
  } while (!admitted_.compare_exchange_weak(held, held + 1));
  return std::optional<Admission>(std::in_place, admitted_);
}

vmr::Result<std::string> PasswordHasher::hash(const Admission&, std::string_view password) {
  return hash_now(password);
}

bool PasswordHasher::verify(const Admission&, std::string_view stored, std::string_view password) {
  return verify_now(stored, password);
}

bool PasswordHasher::verify_missing(const Admission&, std::string_view password) {
  (void)verify_now(stand_in_hash_, password);
  return false;
}

vmr::Result<std::string> PasswordHasher::hash_now(std::string_view password) {
  // Counted before the wait for a slot, so callers still waiting are included.
  work_started_.fetch_add(1);
  Slot slot(slots_);
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost_.operations, cost_.memory_bytes,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return vmr::Error{"hashing a password ran out of memory"};
  }
  return std::string(out);
}

bool PasswordHasher::verify_now(std::string_view stored, std::string_view password) {
  std::string terminated(stored);
  // crypto_pwhash_STRBYTES includes the terminator, so a string this long cannot be a valid hash;
  // it is refused before it counts as work.
  if (terminated.size() >= crypto_pwhash_STRBYTES) return false;
  work_started_.fetch_add(1);
  Slot slot(slots_);
  return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

}  // namespace vmr::service::security
