// The analytics store on PostgreSQL: the contract every back end keeps, and
// SQLite's tables and columns made by `clicker-ops migrate`.
#include <gtest/gtest.h>

#include <sstream>

#include "analytics_contract.h"
#include "ops/database.h"
#include "ops/storage/analytics_postgres.h"
#include "ops/storage/migrate_command.h"
#include "ops/storage/postgres.h"
#include "postgres_server.h"
#include "same_columns.h"

namespace clicker::ops::testing {
namespace {

class PostgresAnalyticsOn : public AnalyticsContract {
 protected:
  void SetUp() override {
    CLICKER_REQUIRE_POSTGRES(server);
    url_ = server->NewDatabase();
    PgConnection db(url_);
    MigratePostgresAnalytics(db);
  }
  std::unique_ptr<AnalyticsStore> Open() override {
    return std::make_unique<AnalyticsStore>(PostgresAnalyticsRows(url_));
  }
  std::string url_;
};
CLICKER_ANALYTICS_CONTRACT(PostgresAnalyticsOn)
INSTANTIATE_TEST_SUITE_P(BackEnd, PostgresAnalyticsOn, ::testing::Values(BackEnd::Postgres), BackEndName);

TEST(PostgresAnalyticsSchema, MigrateMakesSqlitesTablesAndColumnsAndAServerNeedsThem) {
  CLICKER_REQUIRE_POSTGRES(server);
  const std::string url = server->NewDatabase();
  EXPECT_THROW(PostgresAnalyticsRows(url), DatabaseError) << "opened before migrate";
  std::ostringstream out, err;
  ASSERT_EQ(RunMigrateCommand(url, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("analytics: schema 0 -> 2"), std::string::npos) << out.str();
  EXPECT_NO_THROW(PostgresAnalyticsRows(url));

  TempFolder folder;
  { AnalyticsStore sqlite(folder.path() / "ops.db"); }
  Database file = Database::OpenForWriting(folder.path() / "ops.db");
  PgConnection db(url);
  ExpectSameColumns(file, db, {"analytics_events", "analytics_days", "analytics_day_players"});
}

}  // namespace
}  // namespace clicker::ops::testing
