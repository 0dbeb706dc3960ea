/*
 * Brings a database up to the schema version of this build by running the missing migrations in
 * order. migrate() checks the list and the stored version, then apply() runs each step in its own
 * transaction. A failure at step 3 therefore leaves steps 1 and 2 in place, and the next run
 * continues from there.
 */
#include "db/migrations.h"

#include <string>

#include "db/transaction.h"

namespace vmr::service::db {
namespace {

// Versions must run 1, 2, 3 without gaps, because migrate() takes the size of the list as the
// highest known version.
vmr::Status check_numbering(std::span<const Migration> migrations) {
  for (std::size_t i = 0; i < migrations.size(); ++i) {
    if (migrations[i].version != static_cast<int>(i) + 1) {
      return vmr::Error{"migration " + std::string(migrations[i].name) + " should have version " +
                        std::to_string(i + 1)};
    }
  }
  return vmr::Ok{};
}

vmr::Status apply(Connection& connection, const Migration& migration) {
  vmr::Result<Transaction> transaction = Transaction::begin(connection);
  if (!transaction) return transaction.error();
  // Another process may have migrated while this one waited for the write lock.
  vmr::Result<int> current = connection.schema_version();
  if (!current) return current.error();
  // The step is already done, so there is nothing to commit.
  if (current.value() >= migration.version) return vmr::Ok{};

  std::string context = "migration " + std::string(migration.name) + ": ";
  if (vmr::Status done = connection.execute(migration.sql); !done) {
    return vmr::Error{context + done.error().message};
  }
  // The version is stored in the same transaction as the schema change, so neither can be
  // committed without the other.
  if (vmr::Status stored = connection.set_schema_version(migration.version); !stored) {
    return vmr::Error{context + stored.error().message};
  }
  return transaction.value().commit();
}

}  // namespace

vmr::Status migrate(Connection& connection, std::span<const Migration> migrations) {
  if (vmr::Status numbered = check_numbering(migrations); !numbered) return numbered;
  vmr::Result<int> current = connection.schema_version();
  if (!current) return current.error();

  int known = static_cast<int>(migrations.size());
  if (current.value() > known) {
    return vmr::Error{
        "the database has schema version " + std::to_string(current.value()) +
        ", newer than this build knows (" + std::to_string(known) +
        "); it was written by a newer vellumora-service. Use that version, or another --data-dir."};
  }
  for (const Migration& migration : migrations) {
    // With stored version 2, steps 1 and 2 are skipped and step 3 runs first.
    if (migration.version <= current.value()) continue;
    if (vmr::Status applied = apply(connection, migration); !applied) return applied;
  }
  return vmr::Ok{};
}

}  // namespace vmr::service::db
