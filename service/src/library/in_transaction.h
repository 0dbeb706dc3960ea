// Runs a library operation in one write transaction, with storage errors answered as a 500.
#pragma once

#include <string_view>

#include "db/database.h"
#include "db/transaction.h"
#include "http/problem.h"

namespace vmr::service::library {

// Runs `work(connection)` inside a write transaction and commits when it gives a value; a problem
// rolls everything back. Storage failures are logged with `what` and give a 500.
template <class T, class Work>
http::Outcome<T> in_transaction(db::Database& database, std::string_view what, Work&& work) {
  return database.with_connection([&](db::Connection& connection) -> http::Outcome<T> {
    vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
    if (!transaction) return http::internal_error(transaction.error(), what);
    http::Outcome<T> outcome = work(connection);
    if (!outcome) return outcome;
    if (vmr::Status committed = transaction.value().commit(); !committed) {
      return http::internal_error(committed.error(), what);
    }
    return outcome;
  });
}

}  // namespace vmr::service::library
