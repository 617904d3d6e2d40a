// GET /ready of a server on PostgreSQL: 200 while the database answers, 503
// once it is stopped, while the process itself (/health) lives on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "ops/storage/migrate_command.h"
#include "ops_fixture.h"
#include "postgres_server.h"
#include "prometheus_text.h"

namespace clicker::ops::testing {
namespace {

using nlohmann::json;

class PostgresReady : public OpsServerTest {
 protected:
  void SetUp() override {}
};

TEST_F(PostgresReady, IsUnavailableOnBothListenersOnceThePostgresqlServerStops) {
  // A PostgreSQL of this case's own, as it is stopped here.
  if (PostgresServer::FindBinaries().empty() && !std::getenv("CI")) GTEST_SKIP() << "PostgreSQL is not installed";
  std::string why;
  std::unique_ptr<PostgresServer> pg = PostgresServer::Start(why);
  ASSERT_TRUE(pg) << why;
  const std::string url = pg->NewDatabase();
  std::ostringstream out, err;
  ASSERT_EQ(RunMigrateCommand(url, out, err), 0) << err.str();
  tune = [&](OpsOptions& o) { o.database = url; };
  StartServer(GoodConfig());
  for (httplib::Client* on : {client.get(), console.get()}) {
    auto ready = on->Get(kReadyPath);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->status, 200) << ready->body;
  }

  pg.reset();  // stopped at once, its folder gone
  // The last answer stands for a moment (DatabaseProbe::kFresh).
  for (httplib::Client* on : {client.get(), console.get()}) {
    EXPECT_TRUE(Eventually([&] {
      auto ready = on->Get(kReadyPath);
      return ready && ready->status == 503 && json::parse(ready->body).contains("error");
    }));
  }
  auto health = client->Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 204);
  // The lost connection and the refused new ones are database errors.
  auto metrics = console->Get(kMetricsPath);
  ASSERT_TRUE(metrics);
  const PromScrape scrape = ParsePrometheusText(metrics->body);
  EXPECT_TRUE(scrape.faults.empty()) << metrics->body;
  EXPECT_GE(scrape.Value("clicker_ops_database_errors_total"), 2);
}

}  // namespace
}  // namespace clicker::ops::testing
