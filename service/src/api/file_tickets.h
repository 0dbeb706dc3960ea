// File tickets: short-lived permissions to fetch one paper's PDF without the bearer token, for
// loaders that cannot attach headers (and so that the token never appears in a URL).
//
// A ticket is a random token (security::random_token) bound to one user and one paper, valid for
// kFileTicketLifetime and reusable until then. Tickets are kept in memory only, as BLAKE2b hashes:
// they live for minutes and the client asks for a fresh one for every load, so losing them on a
// restart costs one retry, while keeping them in the database would add a write to every file load.
// Hashing keeps lookups from depending on the ticket's bytes and leaves nothing usable in a memory
// image. At most kMaxLiveFileTickets are kept; beyond that the oldest go first. Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/clock.h"

namespace vmr::service::api {

inline constexpr std::chrono::seconds kFileTicketLifetime{5 * 60};
inline constexpr std::size_t kMaxLiveFileTickets = 100'000;

class FileTickets {
 public:
  enum class Verdict { valid, unknown, expired, other_paper };
  struct Check {
    Verdict verdict = Verdict::unknown;
    std::int64_t user_id = 0;  // set when valid
  };

  // `clock` must outlive this object.
  explicit FileTickets(const common::Clock& clock) : clock_(clock) {}
  FileTickets(const FileTickets&) = delete;
  FileTickets& operator=(const FileTickets&) = delete;

  // A new ticket for the user's paper; the caller has checked that the paper is the user's.
  std::string issue(std::int64_t user_id, std::int64_t paper_id);

  // Whether `ticket` lets its holder read paper `paper_id` now, and for which user.
  Check check(std::string_view ticket, std::int64_t paper_id) const;

 private:
  struct Grant {
    std::int64_t user_id = 0;
    std::int64_t paper_id = 0;
    std::chrono::system_clock::time_point expires_at;
  };

  // Drops expired grants, and the oldest ones while the store is full. Call with the lock held.
  void prune(std::chrono::system_clock::time_point now);

  const common::Clock& clock_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Grant> grants_;  // by ticket hash
  std::deque<std::string> issued_;                 // ticket hashes, oldest first
};

}  // namespace vmr::service::api
