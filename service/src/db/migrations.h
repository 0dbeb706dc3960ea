// Numbered schema migrations, applied at start-up.
//
// Migration N turns a schema of version N-1 into version N; the version reached is stored in the
// database header (PRAGMA user_version). The migrations built into this binary come from
// service/migrations/NNN_name.sql.
#pragma once

#include <span>
#include <string_view>

#include "core/result.h"
#include "db/connection.h"

namespace vmr::service::db {

struct Migration {
  int version;
  std::string_view name;
  std::string_view sql;
};

// The migrations compiled into this binary, in version order (generated at build time).
std::span<const Migration> bundled_migrations();

// Brings the database up to the last of `migrations`, which must be numbered 1, 2, 3, ... Each
// migration above the stored version runs in its own transaction together with the version update,
// so a failing migration leaves the database at the version before it. Fails, changing nothing, when
// the database is newer than the last migration known here (written by a newer build).
vmr::Status migrate(Connection& connection, std::span<const Migration> migrations);

}  // namespace vmr::service::db
