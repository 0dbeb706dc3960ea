// One open SQLite database connection.
//
// open() configures every connection the same way: write-ahead logging, foreign keys enforced, and a
// busy timeout so that a second writer waits instead of failing at once. A connection is not to be
// used by two threads at the same time (Database serialises access).
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string_view>

#include "core/result.h"
#include "db/statement.h"

namespace vmr::service::db {

class Connection {
 public:
  // Opens (creating if missing) the database file at `path`.
  static vmr::Result<Connection> open(const std::filesystem::path& path);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs one or more SQL statements that return no rows the caller needs.
  vmr::Status execute(std::string_view sql);
  vmr::Result<Statement> prepare(std::string_view sql);

  // The schema version stored in the database header (PRAGMA user_version); 0 for a new database.
  vmr::Result<int> schema_version();
  vmr::Status set_schema_version(int version);

  sqlite3* handle() { return handle_; }

 private:
  explicit Connection(sqlite3* handle) : handle_(handle) {}

  sqlite3* handle_ = nullptr;
};

}  // namespace vmr::service::db
