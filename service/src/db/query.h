// One-call helpers over Connection and Statement for statements with positional parameters.
#pragma once

#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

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

// Steps a prepared statement to its end and returns `read(row)` of every row, in order.
template <class Read>
auto read_rows(vmr::Result<Statement> statement, Read read)
    -> vmr::Result<std::vector<std::invoke_result_t<Read&, const Statement&>>> {
  if (!statement) return statement.error();
  std::vector<std::invoke_result_t<Read&, const Statement&>> rows;
  for (;;) {
    vmr::Result<bool> row = statement.value().step();
    if (!row) return row.error();
    if (!row.value()) return rows;
    rows.push_back(read(std::as_const(statement.value())));
  }
}

}  // namespace vmr::service::db
