// The accounts on PostgreSQL: the contract every back end keeps, the
// migrations (`clicker-ops migrate`), a server that refuses a database at
// another schema, and a server whose accounts live there.
#include <gtest/gtest.h>
#include <fstream>

#include <nlohmann/json.hpp>
#include <sstream>

#include "accounts_contract.h"
#include "e2e/run_binary.h"
#include "ops/database.h"
#include "ops/storage/accounts_postgres.h"
#include "ops/storage/migrate_command.h"
#include "ops/storage/postgres.h"
#include "postgres_server.h"
#include "same_columns.h"

namespace clicker::ops::testing {
namespace {

class PostgresAccountsOn : public AccountsContract {
 protected:
  void SetUp() override {
    CLICKER_REQUIRE_POSTGRES(server);
    url_ = server->NewDatabase();
    PgConnection db(url_);
    MigratePostgresAccounts(db);
  }
  std::unique_ptr<AccountStore> Open() override { return std::make_unique<AccountStore>(PostgresAccountRows(url_)); }
  std::string url_;
};
CLICKER_ACCOUNTS_CONTRACT(PostgresAccountsOn)
INSTANTIATE_TEST_SUITE_P(BackEnd, PostgresAccountsOn, ::testing::Values(BackEnd::Postgres), BackEndName);

TEST(PostgresAccountsSchema, MigrateMakesSqlitesTableInPublicOnceAndAgainChangesNothing) {
  CLICKER_REQUIRE_POSTGRES(server);
  const std::string url = server->NewDatabase();
  std::ostringstream out, err;
  ASSERT_EQ(RunMigrateCommand(url, out, err), 0) << err.str();
  // One line per store, the accounts' first.
  EXPECT_TRUE(
      out.str().starts_with("accounts: schema 0 -> 2 on test1 on 127.0.0.1:" + std::to_string(server->port()) + "\n"))
      << out.str();
  out.str("");
  ASSERT_EQ(RunMigrateCommand(url, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("accounts: schema 2 -> 2"), std::string::npos) << out.str();

  // The same names as in ops.db, in the same order.
  TempFolder folder;
  AccountStore sqlite(folder.path() / "ops.db");
  Database file = Database::OpenForWriting(folder.path() / "ops.db");
  PgConnection db(url);
  ExpectSameColumns(file, db, {"accounts"});
  EXPECT_EQ(db.Exec("SELECT version FROM public.schema_versions WHERE component = 'accounts'").Int(0, 0), 2);
}

TEST(PostgresAccountsSchema, AServerRefusesADatabaseBehindOrAheadAndLeavesItAsItWas) {
  CLICKER_REQUIRE_POSTGRES(server);
  struct Case {
    const char* name;
    const char* setup;  // run after a migration to the current schema
    const char* says;
  };
  const Case cases[] = {
      {"never migrated", "DROP TABLE accounts; DROP TABLE schema_versions", "at schema 0, this clicker-ops needs 2"},
      {"one step behind", "UPDATE schema_versions SET version = 1", "at schema 1, this clicker-ops needs 2"},
      {"ahead", "UPDATE schema_versions SET version = 3", "newer clicker-ops (accounts schema 3, this one knows 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = server->NewDatabase();
    {
      PgConnection db(url);
      MigratePostgresAccounts(db);
      db.Exec(c.setup);
    }
    try {
      PostgresAccountRows(url);
      ADD_FAILURE() << "opened";
    } catch (const DatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    PgConnection db(url);
    const bool has_versions = db.Exec("SELECT to_regclass('public.schema_versions') IS NOT NULL").Text(0, 0) == "t";
    EXPECT_EQ(has_versions, std::string(c.name) != "never migrated") << "a server made tables";
  }
  // Ahead is refused by migrate too, with nothing changed.
  const std::string url = server->NewDatabase();
  {
    PgConnection db(url);
    MigratePostgresAccounts(db);
    db.Exec("UPDATE schema_versions SET version = 3");
  }
  std::ostringstream out, err;
  EXPECT_EQ(RunMigrateCommand(url, out, err), 1);
  EXPECT_NE(err.str().find("newer clicker-ops"), std::string::npos) << err.str();
  PgConnection db(url);
  EXPECT_EQ(db.Exec("SELECT version FROM schema_versions").Int(0, 0), 3);
}

TEST(PostgresAccountsSchema, AnUnreachableDatabaseIsNamedWithoutItsPassword) {
  CLICKER_REQUIRE_POSTGRES(server);
  // A server that answers, asked for a database it does not have.
  const std::string url =
      "postgresql://ops:hunter2@127.0.0.1:" + std::to_string(server->port()) + "/no_such_db?connect_timeout=3";
  std::ostringstream out, err;
  EXPECT_EQ(RunMigrateCommand(url, out, err), 1);
  EXPECT_NE(err.str().find("no_such_db on 127.0.0.1:" + std::to_string(server->port())), std::string::npos)
      << err.str();
  EXPECT_EQ(err.str().find("hunter2"), std::string::npos) << err.str();
}

// A whole server whose accounts are on PostgreSQL; the rest stays in ops.db.
class PostgresAccountsServer : public OpsServerTest {
 protected:
  void SetUp() override {}
};

TEST_F(PostgresAccountsServer, KeepsTheAccountsThereAndRefusesToStartOnAnUnmigratedDatabase) {
  CLICKER_REQUIRE_POSTGRES(pg);
  const std::string url = pg->NewDatabase();
  tune = [&](OpsOptions& o) { o.database = url; };
  EXPECT_THROW(StartServer(GoodConfig()), std::runtime_error);
  server.reset();
  std::ostringstream out, err;
  ASSERT_EQ(RunMigrateCommand(url, out, err), 0) << err.str();  // every store a server opens there
  StartServer(GoodConfig());
  auto made = client->Post("/accounts/backend/create", "", "application/json");
  ASSERT_TRUE(made);
  ASSERT_EQ(made->status, 201) << made->body;
  const nlohmann::json body = nlohmann::json::parse(made->body);
  const std::string id = body.at("id").get<std::string>();
  const std::string secret = body.at("secret").get<std::string>();
  auto signed_in = client->Post("/accounts/backend/sign-in", httplib::Params{{"id", id}, {"secret", secret}});
  ASSERT_TRUE(signed_in);
  EXPECT_EQ(signed_in->status, 200) << signed_in->body;

  PgConnection db(url);
  PgResult row = db.Exec("SELECT kind, last_address FROM accounts WHERE id = $1", {id});
  ASSERT_EQ(row.Rows(), 1);
  EXPECT_EQ(row.Text(0, 0), "backend");
  EXPECT_EQ(row.Text(0, 1), "127.0.0.1");
  Database file = Database::OpenForWriting(folder.path() / "data" / "ops.db");
  Statement local(file, "SELECT count(*) FROM sqlite_schema WHERE name = 'accounts'");
  ASSERT_TRUE(local.Step());
  EXPECT_EQ(local.Int(0), 0) << "ops.db has an accounts table too";
}

// An older clicker-ops' accounts.db is imported into ops.db only: on
// PostgreSQL the server refuses to start without its rows, says how to
// bring them, and leaves the file as it was.
TEST_F(PostgresAccountsServer, AnOlderAccountsFileInTheDataFolderIsRefusedAndKept) {
  CLICKER_REQUIRE_POSTGRES(pg);
  const std::string url = pg->NewDatabase();
  std::ostringstream out, err;
  ASSERT_EQ(RunMigrateCommand(url, out, err), 0) << err.str();
  const std::filesystem::path older = folder.path() / "data" / "accounts.db";
  std::filesystem::create_directories(older.parent_path());
  { std::ofstream(older) << "older accounts"; }
  tune = [&](OpsOptions& o) { o.database = url; };
  try {
    StartServer(GoodConfig());
    ADD_FAILURE() << "the server started beside " << older;
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("clicker-ops import --data-dir"), std::string::npos) << e.what();
  }
  server.reset();
  std::ifstream kept(older);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "older accounts");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "data" / "accounts.db.imported"));
}

}  // namespace
}  // namespace clicker::ops::testing

namespace clicker::ops::testing {
namespace {

// The binary as an operator runs it: a server on an unmigrated database
// stops at once and says what to do; migrate does it; then it serves.
TEST_F(PostgresAccountsServer, TheBinaryRefusesUntilMigrateHasRunThenServes) {
  CLICKER_REQUIRE_POSTGRES(pg);
  const std::string url = pg->NewDatabase();
  const std::string ops = std::string(CLICKER_OPS_BINARY) + " --data-dir " + (folder.path() / "data").string();
  const std::string serve = ops + " --listen 127.0.0.1:0 --console-listen 127.0.0.1:0 --config " +
                            SourceFile("ops/config.example.json").string() + " --database " + url;
  e2e::ProcessResult refused = e2e::RunShell("timeout 20 " + serve + " 2>&1");
  EXPECT_EQ(refused.code, 1) << refused.out;
  EXPECT_NE(refused.out.find("run clicker-ops migrate --database URL first"), std::string::npos) << refused.out;

  e2e::ProcessResult migrated = e2e::RunShell(std::string(CLICKER_OPS_BINARY) + " migrate --database " + url + " 2>&1");
  EXPECT_EQ(migrated.code, 0) << migrated.out;
  EXPECT_NE(migrated.out.find("accounts: schema 0 -> 2"), std::string::npos) << migrated.out;

  // Up until SIGTERM, which `timeout` sends after a second: a clean stop.
  e2e::ProcessResult served = e2e::RunShell("timeout --preserve-status -s TERM 1 " + serve + " 2>&1");
  EXPECT_EQ(served.code, 0) << served.out;
  EXPECT_NE(served.out.find("listening on 127.0.0.1:"), std::string::npos) << served.out;
}

}  // namespace
}  // namespace clicker::ops::testing
