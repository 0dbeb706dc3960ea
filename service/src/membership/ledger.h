// The membership ledger: one row per change of a user's allowance (grants, holds, charges, refunds).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "db/connection.h"

namespace vmr::service::membership {

struct LedgerEntry {
  std::int64_t id = 0;
  std::int64_t user_id = 0;
  std::int64_t created_at = 0;
  std::string kind;  // cycle_grant, reserve, settle, refund, admin_adjust
  std::optional<std::int64_t> cycle_id;
  std::int64_t units_delta = 0;  // change of the cycle's balance (granted - used)
  std::int64_t frozen_delta_units = 0;
  std::optional<std::int64_t> cycle_granted_units;
  std::string task_id;
  std::string reason;
};

vmr::Status append_entry(db::Connection& connection, const LedgerEntry& entry);

struct LedgerPage {
  std::vector<LedgerEntry> items;
  std::optional<std::int64_t> next_before_id;  // set when older entries remain
};

// Newest first, at most `limit` entries older than `before_id` (all when none).
vmr::Result<LedgerPage> list_entries(db::Connection& connection, std::int64_t user_id, int limit,
                                     std::optional<std::int64_t> before_id);

// The MembershipLedgerEntry record.
nlohmann::json to_json(const LedgerEntry& entry);

}  // namespace vmr::service::membership
