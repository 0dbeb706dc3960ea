// A prepared SQL statement: bind parameters, step through rows, read columns.
//
// Binding never fails on the spot: the first binding error is kept and reported by the next step(),
// so that a chain of binds reads as one expression. Columns are read only after step() gave a row.
// Owned by one thread at a time, like the connection that prepared it, which must outlive it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vmr::service::db {

class Statement {
 public:
  Statement(sqlite3* connection, sqlite3_stmt* statement) : connection_(connection), statement_(statement) {}
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1, as in SQL ("?1" or the position of "?").
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::nullopt_t);
  // A string literal must bind as text, not as a pointer converted to bool or integer.
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  // NULL when `value` is empty.
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, std::nullopt);
  }

  // True when a row is ready to read, false when the statement has finished.
  vmr::Result<bool> step();
  // Steps a statement that returns no rows (INSERT, UPDATE, ...).
  vmr::Status run();
  // Makes the statement ready to run again; bindings stay unless rebound.
  void reset();

  // Columns are numbered from 0.
  bool is_null(int column) const;
  std::int64_t integer(int column) const;
  double real(int column) const;
  std::string text(int column) const;

 private:
  void keep_bind_error(int code, int index);

  sqlite3* connection_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
  std::optional<vmr::Error> bind_error_;
};

}  // namespace vmr::service::db
