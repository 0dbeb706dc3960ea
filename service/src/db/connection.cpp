/*
 * Opens, configures and owns one SQLite handle, and turns SQLite's result codes into the service's
 * results. open() hands out a connection only after every setting has succeeded; on failure the
 * local Connection closes the handle. Ownership moves with the object, leaving a null handle
 * behind.
 */
#include "db/connection.h"

#include <string>
#include <utility>

#include "db/sqlite_error.h"

namespace vmr::service::db {
namespace {

constexpr int kBusyTimeoutMs = 5000;

}  // namespace

vmr::Result<Connection> Connection::open(const std::filesystem::path& path) {
  sqlite3* handle = nullptr;
  // NOMUTEX turns off SQLite's own lock on the connection, so callers must not use it from two
  // threads at once.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  int code = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
  // sqlite3_open_v2 hands back a handle even on failure; the Connection closes it either way.
  Connection connection(handle);
  if (code != SQLITE_OK) return sqlite_error(handle, "opening " + path.string());
  sqlite3_extended_result_codes(handle, 1);
  // Set before the first statement, so that switching the journal mode already waits for a lock.
  sqlite3_busy_timeout(handle, kBusyTimeoutMs);

  vmr::Result<Statement> journal = connection.prepare("PRAGMA journal_mode = WAL");
  if (!journal) return journal.error();
  vmr::Result<bool> row = journal.value().step();
  if (!row) return row.error();
  // SQLite reports a refused mode change by returning the mode still in effect, not an error, so
  // the row has to be compared.
  if (!row.value() || journal.value().text(0) != "wal") {
    return vmr::Error{"opening " + path.string() + ": the database cannot use write-ahead logging"};
  }
  // Foreign key enforcement is a setting of the connection, not of the file, and is needed on each
  // open.
  if (vmr::Status pragmas = connection.execute("PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL;");
      !pragmas) {
    return pragmas.error();
  }
  return connection;
}

Connection::Connection(Connection&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // Closing a null handle does nothing, so a moved-from connection can be assigned to or
    // destroyed.
    sqlite3_close_v2(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Connection::~Connection() { sqlite3_close_v2(handle_); }

vmr::Status Connection::execute(std::string_view sql) {
  // sqlite3_exec needs a terminated string, which a string_view does not promise.
  std::string text(sql);
  char* message = nullptr;
  int code = sqlite3_exec(handle_, text.c_str(), nullptr, nullptr, &message);
  if (code == SQLITE_OK) return vmr::Ok{};
  // The message is copied before it is freed, as SQLite allocated it.
  std::string reason = message != nullptr ? message : sqlite3_errstr(code);
  sqlite3_free(message);
  return vmr::Error{"executing SQL: " + reason + " (code " + std::to_string(code) + ")"};
}

vmr::Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  // Compiles just the first statement in `sql`; execute() is the one that runs several.
  int code = sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  if (code != SQLITE_OK) return sqlite_error(handle_, "preparing " + std::string(sql));
  return Statement(handle_, statement);
}

vmr::Result<int> Connection::schema_version() {
  vmr::Result<Statement> statement = prepare("PRAGMA user_version");
  if (!statement) return statement.error();
  vmr::Result<bool> row = statement.value().step();
  if (!row) return row.error();
  return row.value() ? static_cast<int>(statement.value().integer(0)) : 0;
}

vmr::Status Connection::set_schema_version(int version) {
  // PRAGMA takes no bound parameters; the value is an integer formatted here, never outside text.
  return execute("PRAGMA user_version = " + std::to_string(version));
}

}  // namespace vmr::service::db
