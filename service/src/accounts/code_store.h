// The email_codes table. Codes are passed in already hashed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/connection.h"

namespace vmr::service::accounts {

struct CodeRecord {
  std::int64_t id = 0;
  std::string code_hash;
  std::int64_t expires_at = 0;
  std::int64_t attempts = 0;
  bool used = false;
};

// When the newest code to `email` was sent, whatever its purpose; nullopt when none was.
vmr::Result<std::optional<std::int64_t>> last_code_sent_at(db::Connection& connection,
                                                           std::string_view email);
vmr::Result<std::int64_t> insert_code(db::Connection& connection, std::string_view email,
                                      std::string_view purpose, std::string_view code_hash,
                                      std::int64_t sent_at, std::int64_t expires_at);
// Forgets a code that could not be delivered.
vmr::Status delete_code(db::Connection& connection, std::int64_t id);
// The newest code of that address and purpose (the only one that counts); nullopt when none.
vmr::Result<std::optional<CodeRecord>> latest_code(db::Connection& connection, std::string_view email,
                                                   std::string_view purpose);
vmr::Status count_code_attempt(db::Connection& connection, std::int64_t id);
vmr::Status mark_code_used(db::Connection& connection, std::int64_t id, std::int64_t now);
// Deletes codes that expired before `before`.
vmr::Status purge_codes(db::Connection& connection, std::int64_t before);

}  // namespace vmr::service::accounts
