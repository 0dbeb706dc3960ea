// Public shares of papers: the owner creates, lists and revokes them; anyone holding a link's
// secret exchanges it for a one-time launch code (valid 90 s), which the desktop client exchanges for
// a session token bound to that share (valid 30 min), which reads the shared file.
//
// Only keyed hashes of secrets, launch codes and session tokens are stored. Revoking a share ends its
// launch codes and sessions at once; every public step re-checks that the share is active. An
// annotated share serves a copy of the PDF with the owner's marks as they were when it was made.
//
// Public refusals reveal nothing about other shares: an unknown public id, a wrong secret and a
// revoked share all answer 404 "分享链接不存在或已被撤销"; an expired share answers 410
// "分享链接已过期" once the secret (or code, or token) has been shown to fit; launch and redeem answer
// 429 "打开次数过多，请稍后再试" beyond their attempts per public id and per client address.
// Thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "core/unique_fd.h"
#include "db/database.h"
#include "http/problem.h"
#include "library/library.h"
#include "security/keyed_hash.h"
#include "sharing/attempt_limiter.h"
#include "sharing/share_store.h"

namespace vmr::service::sharing {

inline constexpr std::chrono::seconds kLaunchCodeLifetime{90};
inline constexpr std::chrono::seconds kSessionLifetime{30 * 60};
inline constexpr const char* kShareGone = "分享链接不存在或已被撤销";
inline constexpr const char* kShareExpired = "分享链接已过期";
inline constexpr const char* kTooManyAttempts = "打开次数过多，请稍后再试";

struct CreatedShare {
  ShareRecord share;
  std::string secret;  // given once, never stored
};

struct Launch {
  std::string launch_code;
  std::string filename;
};

struct Redeemed {
  std::string session_token;
  std::string filename;
  std::string variant;
};

struct SharedFile {
  vmr::UniqueFd file;
  std::string filename;
};

// How many tries launch and redeem allow each, per public id and per client address, per window.
struct AttemptLimits {
  int per_share = 30;
  int per_address = 60;
  std::chrono::seconds window{10 * 60};
};

class Shares {
 public:
  // The references must outlive this object. Frozen copies live in `frozen_dir` (created, mode 0700);
  // copies of shares no longer active are removed here, at start-up, and a paper's copies go as soon
  // as the paper is deleted.
  Shares(db::Database& database, const common::Clock& clock, const security::KeyedHasher& hasher,
         library::Library& library, std::filesystem::path frozen_dir, AttemptLimits limits = {});

  // 404 when the paper is not the user's; 400 for a variant other than "original" or "annotated" or
  // a lifetime outside 1..30 days; 422 when the annotated copy cannot be made.
  http::Outcome<CreatedShare> create(std::int64_t user_id, std::int64_t paper_id, const std::string& variant,
                                     std::int64_t days);
  // The paper's shares, newest first, revoked and expired ones included. 404 as for create.
  http::Outcome<std::vector<ShareRecord>> list(std::int64_t user_id, std::int64_t paper_id);
  // 404 when the share is not the user's. Revoking a revoked share changes nothing.
  http::Outcome<vmr::Ok> revoke(std::int64_t user_id, std::int64_t share_id);

  http::Outcome<Launch> launch(const std::string& public_id, const std::string& secret,
                               const std::string& client_address);
  // The code is used up by this call whatever its answer.
  http::Outcome<Redeemed> redeem(const std::string& public_id, const std::string& code,
                                 const std::string& client_address);
  // 401 when the token is unknown, expired or of another share.
  http::Outcome<SharedFile> open_file(const std::string& public_id, const std::string& session_token);

 private:
  http::Outcome<ShareRecord> active_share(const std::string& public_id, const std::string& client_address,
                                          AttemptLimiter& per_share, AttemptLimiter& per_address);
  http::Outcome<std::string> filename_of(const ShareRecord& share);
  http::Outcome<std::string> freeze_annotated_copy(std::int64_t user_id, std::int64_t paper_id);
  void remove_frozen(const ShareRecord& share) const;
  void sweep_frozen_copies();

  db::Database& database_;
  const common::Clock& clock_;
  const security::KeyedHasher& hasher_;
  library::Library& library_;
  std::filesystem::path frozen_dir_;
  AttemptLimiter launch_per_share_;
  AttemptLimiter launch_per_address_;
  AttemptLimiter redeem_per_share_;
  AttemptLimiter redeem_per_address_;
};

// A share as the owner sees it, without any secret: id, paper_id, public_id, variant, created_at,
// expires_at, revoked_at (ISO times; revoked_at null while not revoked).
nlohmann::json to_json(const ShareRecord& share);

// Whether every byte of `text` is A–Z, a–z, 0–9, "_" or "-" and its length lies in min..max.
bool is_base64url(const std::string& text, std::size_t min, std::size_t max);

}  // namespace vmr::service::sharing
