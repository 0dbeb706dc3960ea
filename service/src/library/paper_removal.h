// Lets another part of the service act on papers that are being deleted. The hook runs inside the
// deleting transaction, while the papers' rows (and the rows that cascade from them) still exist; the
// action it returns runs once the deletion is committed, and never when it is not. An error from the
// hook aborts the deletion.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/result.h"
#include "db/connection.h"

namespace vmr::service::library {

using AfterPaperRemoval = std::function<void()>;
using PaperRemovalHook = std::function<vmr::Result<AfterPaperRemoval>(
    db::Connection& connection, std::int64_t user_id, const std::vector<std::int64_t>& paper_ids)>;

}  // namespace vmr::service::library
