/*
 * Issues random tickets and checks them against one user and one paper. Both operations hash the
 * ticket before taking the lock, and the hash is the key in the map and the entry in the queue.
 * The map answers lookups; the queue keeps the issue order that pruning relies on.
 */
#include "api/file_tickets.h"

#include <sodium.h>

#include <array>

#include "security/random.h"

namespace vmr::service::api {
namespace {

std::string ticket_hash(std::string_view ticket) {
  std::array<unsigned char, crypto_generichash_BYTES> digest{};
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(ticket.data()),
                     ticket.size(), nullptr, 0);
  return std::string(digest.begin(), digest.end());
}

}  // namespace

std::string FileTickets::issue(std::int64_t user_id, std::int64_t paper_id) {
  std::string ticket = security::random_token();
  std::string hash = ticket_hash(ticket);
  auto now = clock_.now();
  std::lock_guard lock(mutex_);
  prune(now);
  grants_[hash] = Grant{user_id, paper_id, now + kFileTicketLifetime};
  issued_.push_back(std::move(hash));
  return ticket;
}

FileTickets::Check FileTickets::check(std::string_view ticket, std::int64_t paper_id) const {
  std::string hash = ticket_hash(ticket);
  auto now = clock_.now();
  std::lock_guard lock(mutex_);
  auto found = grants_.find(hash);
  if (found == grants_.end()) return {Verdict::unknown, 0};
  const Grant& grant = found->second;
  // The limit is exclusive: at exactly the expiry time the ticket no longer works.
  if (now >= grant.expires_at) return {Verdict::expired, 0};
  if (grant.paper_id != paper_id) return {Verdict::other_paper, 0};
  return {Verdict::valid, grant.user_id};
}

void FileTickets::prune(std::chrono::system_clock::time_point now) {
  // Grants are issued with one lifetime, so the oldest expires first.
  while (!issued_.empty()) {
    auto oldest = grants_.find(issued_.front());
    // Tested before the new ticket is added: at 100,000 entries one is dropped, and the new one
    // brings the store back to the limit.
    bool full = issued_.size() >= kMaxLiveFileTickets;
    if (oldest != grants_.end() && !full && now < oldest->second.expires_at) break;
    if (oldest != grants_.end()) grants_.erase(oldest);
    issued_.pop_front();
  }
}

}  // namespace vmr::service::api
