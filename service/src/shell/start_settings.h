// What the operator sets on the command line and the service applies to its database at start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "db/database.h"
#include "shell/announcement.h"

namespace vmr::service::shell {

struct StartSettings {
  // Becomes the general announcement, and the clients' own ones are dropped, so that every client
  // sees it (--announcement, --maintenance, --full-maintenance). Unset: the stored announcements
  // stay as the console last set them.
  std::optional<Announcement> announcement;
  // The (normalised) address of an existing account to make an administrator (--admin-email).
  std::optional<std::string> admin_email;
};

// Applies `settings` in one transaction: nothing changes when a part fails. Fails, naming the
// address, when admin_email belongs to no account.
vmr::Status apply_start_settings(db::Database& database, const StartSettings& settings, std::int64_t now);

}  // namespace vmr::service::shell
