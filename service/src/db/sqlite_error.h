// Turns a failed SQLite call into an Error that keeps SQLite's own text and what was being done.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "core/result.h"

namespace vmr::service::db {

// "<context>: <SQLite message> (code <extended code>)".
inline vmr::Error sqlite_error(sqlite3* handle, std::string_view context) {
  std::string message = handle != nullptr ? sqlite3_errmsg(handle) : "out of memory";
  int code = handle != nullptr ? sqlite3_extended_errcode(handle) : SQLITE_NOMEM;
  return vmr::Error{std::string(context) + ": " + message + " (code " + std::to_string(code) + ")"};
}

}  // namespace vmr::service::db
