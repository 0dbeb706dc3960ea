/*
 * Owns one sqlite3_stmt: the destructor finalizes it, and a move leaves null behind so that it is
 * finalized once. The bind() overloads hand SQLite's result code to keep_bind_error(), which
 * stores the first failure; step() returns that failure without running anything, and run() goes
 * through step(). The column readers work on the row step() last reached.
 */
#include "db/statement.h"

#include <utility>

#include "db/sqlite_error.h"

namespace vmr::service::db {

Statement::Statement(Statement&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)),
      statement_(std::exchange(other.statement_, nullptr)),
      bind_error_(std::move(other.bind_error_)) {}

// The self-check matters because the old handle is finalized first: a self-move would otherwise
// keep a dead handle.
Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(statement_);
    connection_ = std::exchange(other.connection_, nullptr);
    statement_ = std::exchange(other.statement_, nullptr);
    bind_error_ = std::move(other.bind_error_);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(statement_); }

void Statement::keep_bind_error(int code, int index) {
  // Later failures are dropped. The message is built here because the next SQLite call on the
  // connection may replace it.
  if (code != SQLITE_OK && !bind_error_) {
    bind_error_ = sqlite_error(connection_, "binding parameter " + std::to_string(index));
  }
}

Statement& Statement::bind(int index, std::int64_t value) {
  keep_bind_error(sqlite3_bind_int64(statement_, index, value), index);
  return *this;
}

Statement& Statement::bind(int index, double value) {
  keep_bind_error(sqlite3_bind_double(statement_, index, value), index);
  return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so `text` need not live until
  // step().
  keep_bind_error(
      sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8), index);
  return *this;
}

Statement& Statement::bind(int index, std::nullopt_t) {
  keep_bind_error(sqlite3_bind_null(statement_, index), index);
  return *this;
}

vmr::Result<bool> Statement::step() {
  if (bind_error_) return *bind_error_;
  int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  return sqlite_error(connection_, std::string("running ") + sqlite3_sql(statement_));
}

vmr::Status Statement::run() {
  vmr::Result<bool> stepped = step();
  if (!stepped) return stepped.error();
  return vmr::Ok{};
}

void Statement::reset() { sqlite3_reset(statement_); }

bool Statement::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

double Statement::real(int column) const { return sqlite3_column_double(statement_, column); }

std::string Statement::text(int column) const {
  // Reading the text may convert the value to UTF-8, so its byte count is asked for afterwards.
  // NULL comes back as an empty string; is_null() tells the two apart.
  const unsigned char* data = sqlite3_column_text(statement_, column);
  int size = sqlite3_column_bytes(statement_, column);
  return data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace vmr::service::db
