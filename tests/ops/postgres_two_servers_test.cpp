// Two clicker-ops on one PostgreSQL, each with its own data folder: a game's
// analytics retry that lands on the other server counts once, and an
// address has one bucket of account creations and failed sign-ins across
// both.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "ops/storage/migrate_command.h"
#include "ops_fixture.h"
#include "postgres_server.h"

namespace clicker::ops::testing {
namespace {

using nlohmann::json;

class PostgresTwoServersShare : public OpsServerTest {
 protected:
  void SetUp() override {}
};

TEST_F(PostgresTwoServersShare, ARetryOnTheOtherServerCountsOnceAndTheLimitsAreOneBucket) {
  CLICKER_REQUIRE_POSTGRES(pg);
  const std::string url = pg->NewDatabase();
  std::ostringstream out, err;
  ASSERT_EQ(RunMigrateCommand(url, out, err), 0) << err.str();
  OpsOptions second;
  tune = [&](OpsOptions& o) {
    o.database = url;
    o.account_create_limit = {2, 1.0 / 3600};
    o.sign_in_limit = {3, 1.0 / 3600};
    second = o;
  };
  StartServer(GoodConfig());
  second.data_dir = folder.path() / "data2";
  OpsServer other(second);
  other.Start();
  httplib::Client b("127.0.0.1", other.port());
  b.set_read_timeout(5);
  httplib::Client* servers[] = {client.get(), &b};

  auto made = client->Post("/accounts/backend/create", "", "application/json");
  ASSERT_TRUE(made);
  ASSERT_EQ(made->status, 201);
  const json account = json::parse(made->body);
  json events = json::array();
  for (int i = 0; i < 5; ++i) {
    events.push_back({{"id", "retry-" + std::to_string(i)},
                      {"t", 1'798'588'800'000'000},
                      {"event", "TimePlayed"},
                      {"params", {{"value", 1}}}});
  }
  const std::string batch = json{{"player", account["id"]}, {"secret", account["secret"]}, {"events", events}}.dump();
  const json answers[] = {{{"stored", 5}, {"duplicates", 0}}, {{"stored", 0}, {"duplicates", 5}}};
  for (int s = 0; s < 2; ++s) {
    auto sent = servers[s]->Post("/analytics", batch, "application/json");
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->status, 200) << sent->body;
    EXPECT_EQ(json::parse(sent->body), answers[s]) << "server " << s;
  }

  // Creations: the first server's one above, one more here, then none on either.
  auto second_made = b.Post("/accounts/backend/create", "", "application/json");
  ASSERT_TRUE(second_made);
  EXPECT_EQ(second_made->status, 201);
  for (httplib::Client* server : servers) {
    auto refused = server->Post("/accounts/backend/create", "", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
  }

  // Wrong secrets alternately on both: three are heard, then both refuse,
  // even the right secret, until the bucket fills again.
  const httplib::Params wrong{{"id", account["id"]}, {"secret", "not-it"}};
  const httplib::Params right{{"id", account["id"]}, {"secret", account["secret"]}};
  for (int i = 0; i < 3; ++i) {
    auto answer = servers[i % 2]->Post("/accounts/backend/sign-in", wrong);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 401) << i;
  }
  for (httplib::Client* server : servers) {
    auto answer = server->Post("/accounts/backend/sign-in", right);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 429);
  }
  Advance(std::chrono::hours(1));
  auto in = b.Post("/accounts/backend/sign-in", right);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->status, 200) << in->body;
}

}  // namespace
}  // namespace clicker::ops::testing
