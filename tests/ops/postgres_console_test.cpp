// The console's store on PostgreSQL: the contract every back end keeps, its
// migration, the operator commands with --database, and two servers on one
// database sharing sessions and the configuration.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "console_contract.h"
#include "ops/console/auth.h"
#include "ops/database.h"
#include "ops/storage/accounts_postgres.h"
#include "ops/storage/console_postgres.h"
#include "ops/storage/migrate_command.h"
#include "ops/storage/postgres.h"
#include "postgres_server.h"

namespace clicker::ops::testing {
namespace {

class PostgresConsoleOn : public ConsoleContract {
 protected:
  void SetUp() override {
    CLICKER_REQUIRE_POSTGRES(server);
    url_ = server->NewDatabase();
    PgConnection db(url_);
    MigratePostgresConsole(db);
  }
  std::unique_ptr<console::ConsoleStore> Open() override {
    return std::make_unique<console::ConsoleStore>(PostgresConsoleRows(url_));
  }
  std::string url_;
};
CLICKER_CONSOLE_CONTRACT(PostgresConsoleOn)
INSTANTIATE_TEST_SUITE_P(BackEnd, PostgresConsoleOn, ::testing::Values(BackEnd::Postgres), BackEndName);

TEST(PostgresConsoleSchema, MigrateMakesSqlitesTablesInPublicAndAServerRefusesAnotherVersion) {
  CLICKER_REQUIRE_POSTGRES(server);
  const std::string url = server->NewDatabase();
  EXPECT_THROW(PostgresConsoleRows(url), DatabaseError) << "never migrated";
  std::ostringstream out, err;
  ASSERT_EQ(RunMigrateCommand(url, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("console: schema 0 -> 2 on test1"), std::string::npos) << out.str();

  // The same names as in ops.db, in the same order.
  TempFolder folder;
  console::ConsoleStore sqlite(folder.path() / "ops.db");
  Database file = Database::OpenForWriting(folder.path() / "ops.db");
  PgConnection db(url);
  for (const char* table : {"operators", "sessions", "audit", "config_versions"}) {
    Statement info(file, "SELECT name FROM pragma_table_info(?1)");
    info.Bind(1, table);
    std::vector<std::string> sqlite_columns, postgres_columns;
    while (info.Step()) sqlite_columns.push_back(info.Text(0));
    PgResult rows = db.Exec(
        "SELECT column_name FROM information_schema.columns WHERE table_schema = 'public' AND table_name = $1"
        " ORDER BY ordinal_position",
        {table});
    for (int r = 0; r < rows.Rows(); ++r) postgres_columns.push_back(rows.Text(r, 0));
    EXPECT_EQ(postgres_columns, sqlite_columns) << table;
  }
  db.Exec("UPDATE schema_versions SET version = 3 WHERE component = 'console'");
  try {
    PostgresConsoleRows(url);
    ADD_FAILURE() << "opened a database ahead";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("console schema 3, this one knows 2"), std::string::npos) << e.what();
  }
}

// The commands an operator runs beside the servers work on their database.
TEST(PostgresOperatorCommands, AddListDisableAndRemoveOnTheDatabase) {
  CLICKER_REQUIRE_POSTGRES(server);
  const std::string url = server->NewDatabase();
  {
    PgConnection db(url);
    MigratePostgresConsole(db);
  }
  TempFolder unused;  // no ops.db is made in it
  std::ostringstream out, err;
  for (const char* name : {"mira", "olek"}) {
    std::istringstream password("correct horse battery\n");
    ASSERT_EQ(console::RunAddOperator(unused.path(), name, "", password, out, err, url), 0) << err.str();
  }
  ASSERT_EQ(console::RunOperatorAction(unused.path(), console::OperatorAction::kDisable, "olek", out, err, url), 0)
      << err.str();
  EXPECT_EQ(console::RunOperatorAction(unused.path(), console::OperatorAction::kRemove, "mira", out, err, url), 1)
      << "the last enabled admin";
  out.str("");
  ASSERT_EQ(console::RunListOperators(unused.path(), out, err, url), 0) << err.str();
  EXPECT_NE(out.str().find("mira\tadmin\t"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("olek\tviewer\t"), std::string::npos) << out.str();
  EXPECT_FALSE(std::filesystem::exists(OpsDatabaseFile(unused.path())));

  console::ConsoleStore store(PostgresConsoleRows(url));
  EXPECT_TRUE(store.OperatorHash("mira"));
  EXPECT_FALSE(store.OperatorHash("olek")) << "disabled";
  const std::vector<console::AuditEntry> audit = store.AuditPage(0, 10);
  ASSERT_EQ(audit.size(), 3u);
  EXPECT_EQ(audit[0].action, "operator disabled");
  EXPECT_EQ(audit[0].operator_name, "(command line)");

  // An unmigrated database is refused with what to do.
  const std::string bare = server->NewDatabase();
  err.str("");
  EXPECT_EQ(console::RunListOperators(unused.path(), out, err, bare), 1);
  EXPECT_NE(err.str().find("run clicker-ops migrate"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace clicker::ops::testing
