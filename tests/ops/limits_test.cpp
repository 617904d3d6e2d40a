// The rate limits of clicker-ops over loopback HTTP, on the fixture's
// virtual clock: account creation, and guessing of account secrets through
// sign-in, delete and POST /analytics.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ops_fixture.h"

namespace clicker::ops::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class LimitsTest : public OpsServerTest {
 protected:
  // A client whose connections come from another loopback address.
  std::unique_ptr<httplib::Client> From(const char* address) {
    auto other = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    other->set_interface(address);
    other->set_read_timeout(5);
    return other;
  }

  json Create(httplib::Client& by) {
    auto made = by.Post("/accounts/backend/create", "", "application/json");
    EXPECT_TRUE(made && made->status == 201);
    return made ? json::parse(made->body) : json();
  }

  static void ExpectTooMany(const httplib::Result& answer, int retry_after) {
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 429) << answer->body;
    EXPECT_EQ(answer->get_header_value("Retry-After"), std::to_string(retry_after));
    EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json");
    const json body = json::parse(answer->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << answer->body;
    EXPECT_NE(body.value("error", "").find("Try again in " + std::to_string(retry_after) + " s"), std::string::npos)
        << answer->body;
  }
};

TEST_F(LimitsTest, AccountCreationsFromOneAddressGet429PastTheBurst) {
  int created = 0;
  for (int i = 0; i < 500; ++i) {
    // Both kinds draw on one bucket.
    auto answer =
        client->Post(i % 2 ? "/accounts/services/create" : "/accounts/backend/create", "", "application/json");
    ASSERT_TRUE(answer);
    if (answer->status == 201) {
      ++created;
      EXPECT_LT(i, 20) << "created past the burst";
    } else {
      EXPECT_GE(i, 20);
      ExpectTooMany(answer, 1);
    }
  }
  EXPECT_EQ(created, 20);
  // Another address has its own bucket.
  auto elsewhere = From("127.0.0.2");
  EXPECT_EQ(elsewhere->Post("/accounts/backend/create", "", "application/json")->status, 201);
  // One a second after it.
  Advance(1s);
  EXPECT_EQ(client->Post("/accounts/backend/create", "", "application/json")->status, 201);
  ExpectTooMany(client->Post("/accounts/backend/create", "", "application/json"), 1);
  Advance(3s);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(client->Post("/accounts/backend/create", "", "application/json")->status, 201);
  EXPECT_EQ(client->Post("/accounts/backend/create", "", "application/json")->status, 429);
}

TEST_F(LimitsTest, GuessedSecretsAreCutOffUntilTheBucketRefills) {
  const json account = Create(*client);
  const json right{{"id", account["id"]}, {"secret", account["secret"]}};
  json wrong = right;
  wrong["secret"] = "guessed";
  const json unknown{{"id", std::string(28, 'A')}, {"secret", account["secret"]}};
  const json guessed_batch{{"player", account["id"]}, {"secret", "guessed"}, {"events", json::array()}};
  const json batch{{"player", account["id"]},
                   {"secret", account["secret"]},
                   {"events", json::array({{{"id", "e1"}, {"t", 1}, {"event", "TimePlayed"}}})}};
  auto sign_in = [&](httplib::Client& by, const json& credentials) {
    return by.Post("/accounts/backend/sign-in", credentials.dump(), "application/json");
  };

  // A game that knows its secret never runs out.
  for (int i = 0; i < 40; ++i) ASSERT_EQ(sign_in(*client, right)->status, 200) << i;
  // Twenty wrong ids or secrets, by any of the three doors...
  for (int i = 0; i < 20; ++i) {
    auto answer = [&] {
      switch (i % 4) {
        case 0: return client->Post("/accounts/backend/delete", wrong.dump(), "application/json");
        case 1: return client->Post("/analytics", guessed_batch.dump(), "application/json");
        case 2: return sign_in(*client, unknown);
        default: return sign_in(*client, wrong);
      }
    }();
    ASSERT_EQ(answer->status, 401) << i;
  }
  // ...and every attempt waits, the right secret too.
  ExpectTooMany(sign_in(*client, wrong), 1);
  ExpectTooMany(sign_in(*client, right), 1);
  ExpectTooMany(client->Post("/accounts/backend/delete", right.dump(), "application/json"), 1);
  ExpectTooMany(client->Post("/analytics", batch.dump(), "application/json"), 1);
  // The same account from another address signs in.
  auto elsewhere = From("127.0.0.3");
  EXPECT_EQ(sign_in(*elsewhere, right)->status, 200);
  EXPECT_EQ(sign_in(*elsewhere, wrong)->status, 401);

  // A token a second: the right secret gets in and keeps it; one more guess uses it up.
  Advance(1s);
  EXPECT_EQ(sign_in(*client, right)->status, 200);
  EXPECT_EQ(client->Post("/analytics", batch.dump(), "application/json")->status, 200);
  EXPECT_EQ(sign_in(*client, wrong)->status, 401);
  ExpectTooMany(sign_in(*client, right), 1);
  Advance(1s);
  EXPECT_EQ(client->Post("/accounts/backend/delete", right.dump(), "application/json")->status, 204);
}

TEST_F(LimitsTest, LimitsComeFromTheOptions) {
  tune = [](OpsOptions& options) {
    options.account_create_limit = {2, 1.0 / 60};
    options.sign_in_limit = {1, 1.0 / 60};
  };
  Restart(GoodConfig());
  const json account = Create(*client);
  Create(*client);
  ExpectTooMany(client->Post("/accounts/backend/create", "", "application/json"), 60);
  const json wrong{{"id", account["id"]}, {"secret", "guessed"}};
  EXPECT_EQ(client->Post("/accounts/backend/sign-in", wrong.dump(), "application/json")->status, 401);
  ExpectTooMany(client->Post("/accounts/backend/sign-in", wrong.dump(), "application/json"), 60);
}

}  // namespace
}  // namespace clicker::ops::testing
