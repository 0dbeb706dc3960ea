// The database layer: connection settings, statements, transactions and migrations.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "db/connection.h"
#include "db/database.h"
#include "db/migrations.h"
#include "db/transaction.h"
#include "test_service.h"

namespace vmr::service::testing {
namespace {

using db::Connection;
using db::Migration;
using db::Transaction;

// These tests open real SQLite files in a temporary folder and check what the database layer
// leaves in them. Most go through one connection and read results back with short queries; those
// about start-up open the whole database, which also runs the bundled migrations. Because the file
// outlives a connection, a test can close it, open it again and see what was really stored.
// Failures are provoked with bad SQL, bad numbering or a missing commit, and the stored version
// and rows are then compared with the state before.
class DbTest : public ::testing::Test {
 protected:
  // Throws on failure because a gtest ASSERT can't be used in a function that returns a value;
  // gtest reports the exception as a failed test.
  Connection open() {
    vmr::Result<Connection> connection = Connection::open(file_);
    if (!connection) throw std::runtime_error(connection.error().message);
    return std::move(connection).value();
  }

  // Gives the first column of the first row. An error or an empty result comes back as text in
  // angle brackets, so a failed comparison prints the reason.
  static std::string query_text(Connection& connection, const std::string& sql) {
    vmr::Result<db::Statement> statement = connection.prepare(sql);
    if (!statement) return "<" + statement.error().message + ">";
    vmr::Result<bool> row = statement.value().step();
    if (!row || !row.value()) return "<no row>";
    return statement.value().text(0);
  }

  static int count_rows(Connection& connection, const std::string& table) {
    // The table name is joined into the text because SQL parameters can't stand for identifiers.
    // If the query fails, std::stoi throws on the bracketed text and the test fails.
    return std::stoi(query_text(connection, "SELECT count(*) FROM " + table));
  }

  // Declared before file_, whose initialiser reads its path.
  TempDir dir_;
  std::filesystem::path file_ = dir_.path() / "test.db";
};

// SQLite keeps foreign-key enforcement per connection, so opening must switch it on each time,
// whereas write-ahead logging is stored in the file.
TEST_F(DbTest, ConnectionsUseWriteAheadLoggingAndForeignKeys) {
  Connection connection = open();
  EXPECT_EQ(query_text(connection, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(query_text(connection, "PRAGMA foreign_keys"), "1");
}

TEST_F(DbTest, BundledMigrationsRunOnceAndRecordTheVersion) {
  std::span<const Migration> bundled = db::bundled_migrations();
  ASSERT_FALSE(bundled.empty());
  EXPECT_EQ(bundled.front().name, "001_init");

  std::string created_at;
  // The database is closed at the end of each round, so the second round starts from the file
  // alone. It must find the same created_at value and still a single meta row.
  for (int start = 0; start < 2; ++start) {
    vmr::Result<std::unique_ptr<db::Database>> database = db::Database::open(file_);
    ASSERT_TRUE(database) << database.error().message;
    database.value()->with_connection([&](Connection& connection) {
      EXPECT_EQ(connection.schema_version().value(), static_cast<int>(bundled.size()));
      EXPECT_EQ(count_rows(connection, "meta"), 1);
      std::string value = query_text(connection, "SELECT value FROM meta WHERE key = 'created_at'");
      if (start == 0) created_at = value;
      EXPECT_EQ(value, created_at) << "the first migration ran again";
    });
  }
}

// The second migration creates its table and then fails on an unknown one. Its first statement
// must be undone too, the third must not be tried, and the version stays at 1, the last migration
// that finished.
TEST_F(DbTest, AFailingMigrationLeavesTheVersionBeforeIt) {
  const std::array<Migration, 3> migrations = {{
      {1, "001_one", "CREATE TABLE one (id INTEGER PRIMARY KEY);"},
      {2, "002_two", "CREATE TABLE two (id INTEGER PRIMARY KEY); INSERT INTO nowhere VALUES (1);"},
      {3, "003_three", "CREATE TABLE three (id INTEGER PRIMARY KEY);"},
  }};
  Connection connection = open();
  vmr::Status migrated = db::migrate(connection, migrations);
  ASSERT_FALSE(migrated);
  EXPECT_NE(migrated.error().message.find("002_two"), std::string::npos) << migrated.error().message;
  EXPECT_EQ(connection.schema_version().value(), 1);
  EXPECT_EQ(query_text(connection, "SELECT count(*) FROM sqlite_schema WHERE name = 'two'"), "0");
  EXPECT_EQ(query_text(connection, "SELECT count(*) FROM sqlite_schema WHERE name = 'three'"), "0");
}

// The first migration uses CREATE TABLE without IF NOT EXISTS, so running it again would fail;
// success of the second call shows that it was skipped.
TEST_F(DbTest, NewMigrationsApplyAboveTheStoredVersionOnly) {
  Connection connection = open();
  const std::array<Migration, 1> first = {{{1, "001_one", "CREATE TABLE one (id INTEGER PRIMARY KEY);"}}};
  ASSERT_TRUE(db::migrate(connection, first));
  const std::array<Migration, 2> both = {{
      {1, "001_one", "CREATE TABLE one (id INTEGER PRIMARY KEY);"},
      {2, "002_two", "CREATE TABLE two (id INTEGER PRIMARY KEY);"},
  }};
  vmr::Status migrated = db::migrate(connection, both);
  ASSERT_TRUE(migrated) << migrated.error().message;
  EXPECT_EQ(connection.schema_version().value(), 2);
}

TEST_F(DbTest, ADatabaseNewerThanTheBuildIsRefusedUntouched) {
  {
    // The inner block closes this connection before the database is opened below.
    Connection connection = open();
    ASSERT_TRUE(connection.set_schema_version(99));
  }
  vmr::Result<std::unique_ptr<db::Database>> database = db::Database::open(file_);
  ASSERT_FALSE(database);
  EXPECT_NE(database.error().message.find("schema version 99, newer than this build knows"),
            std::string::npos)
      << database.error().message;
  Connection connection = open();
  EXPECT_EQ(connection.schema_version().value(), 99);
  // No meta table means that no bundled migration ran before the version was refused.
  EXPECT_EQ(query_text(connection, "SELECT count(*) FROM sqlite_schema WHERE name = 'meta'"), "0");
}

TEST_F(DbTest, MigrationsMustBeNumberedWithoutGaps) {
  const std::array<Migration, 2> gap = {{
      {1, "001_one", "SELECT 1;"},
      {3, "003_three", "SELECT 1;"},
  }};
  Connection connection = open();
  vmr::Status migrated = db::migrate(connection, gap);
  ASSERT_FALSE(migrated);
  // Version 0 shows that the numbering is checked before anything runs: the first migration is
  // valid, yet it was not applied.
  EXPECT_EQ(connection.schema_version().value(), 0);
}

TEST_F(DbTest, TransactionRollsBackUnlessCommitted) {
  Connection connection = open();
  ASSERT_TRUE(connection.execute("CREATE TABLE item (name TEXT NOT NULL)"));
  // The transaction ends with the lambda, by commit or by its destructor. The statement is
  // declared after it and so is destroyed first, before any rollback.
  auto insert = [&](const char* name, bool commit) {
    vmr::Result<Transaction> transaction = Transaction::begin(connection);
    ASSERT_TRUE(transaction) << transaction.error().message;
    vmr::Result<db::Statement> statement = connection.prepare("INSERT INTO item (name) VALUES (?1)");
    ASSERT_TRUE(statement);
    ASSERT_TRUE(statement.value().bind(1, name).run());
    if (commit) {
      ASSERT_TRUE(transaction.value().commit());
    }
  };
  insert("dropped", false);
  insert("kept", true);
  EXPECT_EQ(count_rows(connection, "item"), 1);
  EXPECT_EQ(query_text(connection, "SELECT name FROM item"), "kept");
  // Nothing is left open: a new transaction can begin.
  EXPECT_TRUE(Transaction::begin(connection));
}

// A failed statement undoes only itself in SQLite, so "first" is still pending after the NOT NULL
// error. Leaving the block without a commit is what removes it.
TEST_F(DbTest, TransactionRollsBackWhenAStatementFailsHalfWay) {
  Connection connection = open();
  ASSERT_TRUE(connection.execute("CREATE TABLE item (name TEXT NOT NULL)"));
  {
    vmr::Result<Transaction> transaction = Transaction::begin(connection);
    ASSERT_TRUE(transaction);
    ASSERT_TRUE(connection.execute("INSERT INTO item (name) VALUES ('first')"));
    vmr::Status failed = connection.execute("INSERT INTO item (name) VALUES (NULL)");
    ASSERT_FALSE(failed);
  }
  EXPECT_EQ(count_rows(connection, "item"), 0);
}

TEST_F(DbTest, BindingErrorsSurfaceAtStep) {
  Connection connection = open();
  vmr::Result<db::Statement> statement = connection.prepare("SELECT ?1");
  ASSERT_TRUE(statement);
  // bind returns the statement for chaining and can't report an error itself. The query has one
  // parameter, so the failure for index 5 is kept until step.
  vmr::Result<bool> stepped = statement.value().bind(1, std::int64_t{7}).bind(5, "no such parameter").step();
  ASSERT_FALSE(stepped);
  EXPECT_NE(stepped.error().message.find("binding parameter 5"), std::string::npos)
      << stepped.error().message;
}

TEST_F(DbTest, PrepareReportsTheSqliteReason) {
  Connection connection = open();
  vmr::Result<db::Statement> statement = connection.prepare("SELECT * FROM missing_table");
  ASSERT_FALSE(statement);
  EXPECT_NE(statement.error().message.find("no such table: missing_table"), std::string::npos);
}

}  // namespace
}  // namespace vmr::service::testing
