// One-call helpers over Connection and Statement for statements with positional parameters.
#pragma once

#include <string_view>
#include <utility>

#include "core/result.h"
#include "db/connection.h"
#include "db/statement.h"

namespace vmr::service::db {

// Prepares `sql` and binds `values` to ?1, ?2, ... in order; the caller steps through the rows.
template <class... Values>
vmr::Result<Statement> prepare_bound(Connection& connection, std::string_view sql, const Values&... values) {
  vmr::Result<Statement> statement = connection.prepare(sql);
  if (!statement) return statement;
  if constexpr (sizeof...(Values) > 0) {
    int index = 0;
    (statement.value().bind(++index, values), ...);
  }
  return statement;
}

// Prepares, binds and runs a statement that returns no rows.
template <class... Values>
vmr::Status run_sql(Connection& connection, std::string_view sql, const Values&... values) {
  vmr::Result<Statement> statement = prepare_bound(connection, sql, values...);
  if (!statement) return statement.error();
  return statement.value().run();
}

}  // namespace vmr::service::db
