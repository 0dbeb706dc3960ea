// The membership records the interface reads: the state of the user's plan and allowance, and the
// use of cloud storage against the plan's limit.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

#include "membership/allowance.h"
#include "membership/plan.h"

namespace vmr::service::membership {

// The MembershipState record of GET /api/membership/me.
nlohmann::json membership_state_json(const UserPlan& plan, const AllowanceFigures& figures);
// The StorageUsage record of GET /api/membership/storage.
nlohmann::json storage_usage_json(std::int64_t used_bytes, std::int64_t limit_bytes);

}  // namespace vmr::service::membership
