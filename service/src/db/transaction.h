// A transaction as an object: it exists only while the transaction is open, and ends it with a
// rollback when it goes out of scope without commit() (an early return, an error, an exception).
#pragma once

#include "core/result.h"
#include "db/connection.h"

namespace vmr::service::db {

class Transaction {
 public:
  enum class Mode {
    // Takes the write lock at once, so a transaction that writes cannot fail half-way for a lock.
    immediate,
    // Takes locks as statements need them; for transactions that only read.
    deferred,
  };

  // Begins a transaction on `connection`, which must outlive it.
  static vmr::Result<Transaction> begin(Connection& connection, Mode mode = Mode::immediate);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  // Rolls back unless committed.
  ~Transaction();

  // Makes the changes permanent. On failure the transaction is rolled back when the object goes.
  vmr::Status commit();

 private:
  explicit Transaction(Connection& connection) : connection_(&connection) {}

  Connection* connection_ = nullptr;  // null once committed or moved from
};

}  // namespace vmr::service::db
