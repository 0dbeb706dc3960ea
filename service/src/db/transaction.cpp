/*
 * Ties BEGIN, COMMIT and ROLLBACK to one object, with a non-null `connection_` meaning that a
 * rollback is still owed. begin() creates the object only after BEGIN succeeded; a move or a
 * successful commit() clears the pointer, which turns the destructor into a no-op.
 */
#include "db/transaction.h"

#include <cstdio>
#include <utility>

namespace vmr::service::db {

vmr::Result<Transaction> Transaction::begin(Connection& connection, Mode mode) {
  vmr::Status begun = connection.execute(mode == Mode::immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
  if (!begun) return begun.error();
  return Transaction(connection);
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() {
  if (connection_ == nullptr) return;
  if (vmr::Status rolled_back = connection_->execute("ROLLBACK"); !rolled_back) {
    // A failed statement may already have ended the transaction; anything else is worth a line.
    if (sqlite3_get_autocommit(connection_->handle()) == 0) {
      std::fprintf(stderr, "error: rolling back a transaction: %s\n", rolled_back.error().message.c_str());
    }
  }
}

vmr::Status Transaction::commit() {
  if (connection_ == nullptr) return vmr::Error{"committing a transaction that is no longer open"};
  vmr::Status committed = connection_->execute("COMMIT");
  // Cleared on success only: after a failed COMMIT, such as a busy database, the destructor still
  // has to roll back.
  if (committed) connection_ = nullptr;
  return committed;
}

}  // namespace vmr::service::db
