// The named statements over the share tables (migration 007). Every function runs on the caller's
// connection, inside the caller's transaction when it has one. Secrets arrive here only as hashes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "db/connection.h"

namespace vmr::service::sharing {

struct ShareRecord {
  std::int64_t id = 0;
  std::int64_t user_id = 0;
  std::int64_t paper_id = 0;
  std::string public_id;
  std::string secret_hash;
  std::string variant;                  // "original" or "annotated"
  std::optional<std::string> file_key;  // the frozen annotated copy
  std::int64_t created_at = 0;
  std::int64_t expires_at = 0;
  std::optional<std::int64_t> revoked_at;
};

// A one-time launch code or a session token, by the hash of its value.
struct IssuedGrant {
  std::int64_t share_id = 0;
  std::int64_t expires_at = 0;
};

vmr::Result<std::int64_t> insert_share(db::Connection& connection, const ShareRecord& share);
vmr::Result<std::optional<ShareRecord>> find_share(db::Connection& connection, std::int64_t user_id,
                                                   std::int64_t id);
vmr::Result<std::optional<ShareRecord>> find_share_by_id(db::Connection& connection, std::int64_t id);
vmr::Result<std::optional<ShareRecord>> find_public_share(db::Connection& connection,
                                                          const std::string& public_id);
// Newest first, at most `limit`.
vmr::Result<std::vector<ShareRecord>> list_paper_shares(db::Connection& connection, std::int64_t user_id,
                                                        std::int64_t paper_id, int limit);
// Marks the share revoked (when it is not yet) and drops its launch codes. Its sessions stay, so
// that they are answered as belonging to a revoked share; they open nothing any more.
vmr::Status revoke_share(db::Connection& connection, std::int64_t id, std::int64_t now);
// The file keys of the frozen copies of shares still active at `now`.
vmr::Result<std::vector<std::string>> frozen_file_keys(db::Connection& connection, std::int64_t now);
// The file keys of the frozen copies of the papers' shares, whatever their state.
vmr::Result<std::vector<std::string>> frozen_file_keys_of_papers(db::Connection& connection,
                                                                 std::int64_t user_id,
                                                                 const std::vector<std::int64_t>& paper_ids);

vmr::Status insert_launch_code(db::Connection& connection, const std::string& code_hash,
                               const IssuedGrant& grant);
// Finds the launch code and deletes it in the same step: a code is good for one try only.
vmr::Result<std::optional<IssuedGrant>> take_launch_code(db::Connection& connection,
                                                         const std::string& code_hash);
vmr::Status insert_session(db::Connection& connection, const std::string& token_hash,
                           const IssuedGrant& grant);
vmr::Result<std::optional<IssuedGrant>> find_session(db::Connection& connection,
                                                     const std::string& token_hash);
// Removes launch codes and sessions that expired before `now`.
vmr::Status drop_expired_grants(db::Connection& connection, std::int64_t now);

}  // namespace vmr::service::sharing
