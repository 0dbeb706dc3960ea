// The service's database: one SQLite file, migrated to this build's schema when opened.
//
// Access is serialised: with_connection() runs one caller's work at a time on the single connection,
// so a transaction never interleaves with another thread's statements. Keep that work short and
// never wait on the network inside it. Thread-safe.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <utility>

#include "core/result.h"
#include "db/connection.h"
#include "db/migrations.h"

namespace vmr::service::db {

class Database {
 public:
  // Opens (creating if missing) the file and applies `migrations`; fails when it cannot be opened or
  // migrated, or when it is newer than this build. The file and its journals get mode 0600.
  static vmr::Result<std::unique_ptr<Database>> open(
      const std::filesystem::path& file, std::span<const Migration> migrations = bundled_migrations());

  explicit Database(Connection connection) : connection_(std::move(connection)) {}

  template <class Work>
  auto with_connection(Work&& work) {
    std::lock_guard lock(mutex_);
    return std::forward<Work>(work)(connection_);
  }

 private:
  std::mutex mutex_;
  Connection connection_;
};

}  // namespace vmr::service::db
