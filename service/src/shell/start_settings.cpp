/*
 * Writes the operator's start-up choices to the database. Both steps share one connection and one
 * transaction, with the promotion before the announcement. A step that fails returns its error,
 * prefixed with what was being set, and so leaves before the commit.
 */
#include "shell/start_settings.h"

#include <sqlite3.h>

#include "db/query.h"
#include "db/transaction.h"

namespace vmr::service::shell {
namespace {

constexpr std::string_view kPromote = "UPDATE users SET role = 'admin' WHERE email = ?1";

vmr::Status promote_to_admin(db::Connection& connection, const std::string& email) {
  if (vmr::Status updated = db::run_sql(connection, kPromote, std::string_view(email)); !updated) {
    return vmr::Error{"--admin-email: " + updated.error().message};
  }
  // SQLite counts the rows the UPDATE matched, even when the role was already 'admin', so starting
  // again with the same address succeeds. Zero means that no row has this email.
  if (sqlite3_changes(connection.handle()) == 0) {
    return vmr::Error{"--admin-email: no account has the address " + email +
                      "; register it first, then start with --admin-email again"};
  }
  return vmr::Ok{};
}

vmr::Status announce_to_all(db::Connection& connection, const Announcement& announcement, std::int64_t now) {
  for (Audience own : {Audience::desktop, Audience::web}) {
    if (vmr::Status removed = remove_announcement(connection, own); !removed) {
      return vmr::Error{"setting the announcement: " + removed.error().message};
    }
  }
  if (vmr::Status saved = save_announcement(connection, Audience::all, announcement, now); !saved) {
    return vmr::Error{"setting the announcement: " + saved.error().message};
  }
  return vmr::Ok{};
}

}  // namespace

vmr::Status apply_start_settings(db::Database& database, const StartSettings& settings, std::int64_t now) {
  // With nothing set, no connection is taken and no transaction begins.
  if (!settings.announcement && !settings.admin_email) return vmr::Ok{};
  return database.with_connection([&](db::Connection& connection) -> vmr::Status {
    vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
    if (!transaction) return transaction.error();
    if (settings.admin_email) {
      vmr::Status promoted = promote_to_admin(connection, *settings.admin_email);
      if (!promoted) return promoted;
    }
    if (settings.announcement) {
      if (vmr::Status set = announce_to_all(connection, *settings.announcement, now); !set) return set;
    }
    // Reached only when each requested step succeeded; the returns above leave the transaction
    // uncommitted.
    return transaction.value().commit();
  });
}

}  // namespace vmr::service::shell
