// Password hashes: argon2id in libsodium's self-describing string form.
//
// Hashing is deliberately slow and memory-hungry, so at most a few run at once whatever the number
// of connections, and only a bounded number wait for their turn: a caller first asks for admission,
// which is refused at once when the queue is full. A flood of requests that hash therefore meets
// quick refusals instead of making every sign-in wait behind it. Call it outside any database lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>
#include <utility>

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
  // Two cores here; more hashes at once would only queue for the CPU while holding their memory.
  static constexpr std::ptrdiff_t kConcurrentHashes = 2;
  // How many admitted callers may wait for a hashing slot by default.
  static constexpr std::size_t kDefaultQueue = 16;

  // Holds one place among the admitted callers (running or waiting) for its lifetime.
  class Admission {
   public:
    explicit Admission(std::atomic<std::size_t>& admitted) : admitted_(&admitted) {}
    ~Admission() {
      if (admitted_ != nullptr) admitted_->fetch_sub(1);
    }
    Admission(Admission&& other) noexcept : admitted_(std::exchange(other.admitted_, nullptr)) {}
    Admission(const Admission&) = delete;
    Admission& operator=(const Admission&) = delete;
    Admission& operator=(Admission&&) = delete;

   private:
    std::atomic<std::size_t>* admitted_;
  };

  // Also makes the stand-in hash that verify_missing() checks against; fails when the system lacks
  // the memory `cost` asks for. `queue` callers may wait while kConcurrentHashes run.
  static vmr::Result<std::unique_ptr<PasswordHasher>> create(PasswordCost cost,
                                                             std::size_t queue = kDefaultQueue);

  PasswordHasher(PasswordCost cost, std::size_t queue)
      : cost_(cost),
        capacity_(static_cast<std::size_t>(kConcurrentHashes) + queue),
        slots_(kConcurrentHashes) {}
  PasswordHasher(const PasswordHasher&) = delete;
  PasswordHasher& operator=(const PasswordHasher&) = delete;

  // A place to hash or verify; nullopt when as many callers as run at once plus the queue already
  // hold one (the caller should then answer "busy" without doing the work). Thread-safe.
  std::optional<Admission> admit();

  // The hash string to store. Fails only when the system lacks the memory the cost asks for.
  vmr::Result<std::string> hash(const Admission& admission, std::string_view password);
  // True when `password` matches `stored`; false for a mismatch and for a malformed `stored`.
  bool verify(const Admission& admission, std::string_view stored, std::string_view password);
  // Does the work of verify() against a hash no password matches and gives false: for sign-ins with
  // an unknown address, which must take as long as those with a wrong password.
  bool verify_missing(const Admission& admission, std::string_view password);

  // How many hashes and checks have been started: lets tests see that a refusal came before any.
  std::uint64_t work_started() const { return work_started_.load(); }

 private:
  vmr::Result<std::string> hash_now(std::string_view password);
  bool verify_now(std::string_view stored, std::string_view password);

  PasswordCost cost_;
  std::size_t capacity_;
  std::string stand_in_hash_;
  std::counting_semaphore<> slots_;
  std::atomic<std::size_t> admitted_{0};
  std::atomic<std::uint64_t> work_started_{0};
};

}  // namespace vmr::service::security
