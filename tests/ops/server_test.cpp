// clicker-ops over real loopback HTTP: every route, the ETag path, reloads,
// refused files, accounts, and what the request log leaves out.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ops/accounts.h"
#include "ops_fixture.h"

namespace clicker::ops::testing {
namespace {

using nlohmann::json;

json Body(const httplib::Result& result) { return json::parse(result->body); }

TEST_F(OpsServerTest, HealthAnswersNoContent) {
  auto get = client->Get("/health");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 204);
  EXPECT_TRUE(get->body.empty());
  auto head = client->Head("/health");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 204);
}

struct IpShape {
  const char* name;
  const char* path;
  const char* ip_field;
  const char* country_field;
};

void PrintTo(const IpShape& c, std::ostream* os) { *os << c.name; }

class IpLookup : public OpsServerTest, public ::testing::WithParamInterface<IpShape> {};

// A loopback caller gets the operator's local country, under each service's field names.
TEST_P(IpLookup, LoopbackCallerGetsTheLocalCountry) {
  Restart(GoodConfig(), "Germany");
  auto answer = client->Get(GetParam().path);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(Body(answer), (json{{GetParam().ip_field, "127.0.0.1"}, {GetParam().country_field, "Germany"}}));
}

// With no local country the answer is empty, so the game goes on to its next service.
TEST_P(IpLookup, LoopbackCallerWithoutLocalCountryGetsNothing) {
  auto answer = client->Get(GetParam().path);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(Body(answer), (json{{GetParam().ip_field, ""}, {GetParam().country_field, ""}}));
}

INSTANTIATE_TEST_SUITE_P(Shapes, IpLookup,
                         ::testing::Values(IpShape{"IpAndCountryName", "/ip/1", "ip", "country_name"},
                                           IpShape{"QueryAndCountry", "/ip/2", "query", "country"},
                                           IpShape{"IpAndCountry", "/ip/3", "ip", "country"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpsServerTest, ConfigHoldsTheListsAsJsonTextsAndTheVersionAsInteger) {
  auto answer = client->Get("/config");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json");
  json body = Body(answer);
  ASSERT_TRUE(body["PromoCodeConfig"].is_string());
  ASSERT_TRUE(body["CountryPriceConfig"].is_string());
  EXPECT_EQ(body["LatestAppVersionCode"], 7);
  json codes = json::parse(body["PromoCodeConfig"].get<std::string>());
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[1], (json{{"Name", "FREEPASS"}, {"Reward", 0}, {"Type", "coin"}, {"Ads", "no"}}));
  json pricing = json::parse(body["CountryPriceConfig"].get<std::string>());
  ASSERT_EQ(pricing.size(), 2u);
  EXPECT_EQ(pricing[0]["Country"], "Germany");
  EXPECT_DOUBLE_EQ(pricing[0]["ToUSD"].get<double>(), 0.05);
  EXPECT_EQ(pricing[1]["NeedWatch"], 9);
}

TEST_F(OpsServerTest, MatchingEtagGetsNotModifiedAndAnOldOneTheNewBody) {
  auto first = client->Get("/config");
  ASSERT_TRUE(first);
  const std::string etag = first->get_header_value("ETag");
  ASSERT_EQ(etag.size(), 34u) << etag;

  auto again = client->Get("/config", {{"If-None-Match", etag}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);
  EXPECT_TRUE(again->body.empty());
  EXPECT_EQ(again->get_header_value("ETag"), etag);

  for (const std::string& header : {"W/" + etag, "\"other\", " + etag, std::string("*")}) {
    auto listed = client->Get("/config", {{"If-None-Match", header}});
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->status, 304) << header;
  }
  auto stale = client->Get("/config", {{"If-None-Match", "\"0123\""}});
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->status, 200);
  EXPECT_EQ(stale->body, first->body);
}

TEST_F(OpsServerTest, ChangedFileIsServedWithANewEtag) {
  auto before = client->Get("/config");
  ASSERT_TRUE(before);
  WriteConfig(GoodConfig(8));
  ASSERT_TRUE(Eventually([&] {
    auto now = client->Get("/config", {{"If-None-Match", before->get_header_value("ETag")}});
    return now && now->status == 200 && Body(now)["LatestAppVersionCode"] == 8;
  }));
  EXPECT_TRUE(log.Contains("newest version 8"));
}

TEST_F(OpsServerTest, BadFileIsRefusedAndTheLastGoodStaysServed) {
  auto before = client->Get("/config");
  ASSERT_TRUE(before);
  WriteConfig(R"({"PromoCodeConfig": [{"Name": "X", "Reward": "lots", "Type": "coin"}],
                  "CountryPriceConfig": [], "LatestAppVersionCode": 9})");
  ASSERT_TRUE(Eventually([&] { return log.Contains("refused"); }));
  EXPECT_TRUE(log.Contains("PromoCodeConfig[0].Reward must be a whole number"));
  EXPECT_TRUE(log.Contains(before->get_header_value("ETag")));
  auto after = client->Get("/config", {{"If-None-Match", before->get_header_value("ETag")}});
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 304);

  // Mended, it is taken.
  WriteConfig(GoodConfig(10));
  ASSERT_TRUE(Eventually([&] {
    auto now = client->Get("/config");
    return now && Body(now)["LatestAppVersionCode"] == 10;
  }));
}

TEST_F(OpsServerTest, WithoutAFileAnEmptyConfigurationIsServedUntilOneAppears) {
  std::filesystem::remove(config_path);
  Restart("");
  EXPECT_TRUE(log.Contains("No configuration file at"));
  auto empty = client->Get("/config");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 200);
  EXPECT_EQ(empty->body, "{}");
  WriteConfig(GoodConfig(3));
  EXPECT_TRUE(Eventually([&] {
    auto now = client->Get("/config");
    return now && now->body != "{}" && Body(now)["LatestAppVersionCode"] == 3;
  }));
}

TEST_F(OpsServerTest, AccountIsCreatedSignedInAndDeleted) {
  auto created = client->Post("/accounts/backend/create", "", "application/json");
  ASSERT_TRUE(created);
  ASSERT_EQ(created->status, 201) << created->body;
  json account = Body(created);
  const std::string id = account["id"], secret = account["secret"];
  EXPECT_EQ(id.size(), 28u);
  EXPECT_GE(secret.size(), 43u);
  EXPECT_EQ(account["display_name"], "");

  json credentials = {{"id", id}, {"secret", secret}};
  auto signed_in = client->Post("/accounts/backend/sign-in", credentials.dump(), "application/json");
  ASSERT_TRUE(signed_in);
  EXPECT_EQ(signed_in->status, 200) << signed_in->body;
  EXPECT_EQ(Body(signed_in), (json{{"id", id}, {"display_name", ""}}));

  // The game's client posts forms.
  auto form = client->Post("/accounts/backend/sign-in", httplib::Params{{"id", id}, {"secret", secret}});
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 200) << form->body;

  auto deleted = client->Post("/accounts/backend/delete", credentials.dump(), "application/json");
  ASSERT_TRUE(deleted);
  EXPECT_EQ(deleted->status, 204);
  auto gone = client->Post("/accounts/backend/sign-in", credentials.dump(), "application/json");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 401);
}

TEST_F(OpsServerTest, WrongSecretOrOtherServiceIsRefusedAndDeletesNothing) {
  auto created = client->Post("/accounts/services/create", R"({"display_name": "Mira"})", "application/json");
  ASSERT_TRUE(created);
  ASSERT_EQ(created->status, 201);
  json account = Body(created);
  EXPECT_EQ(account["display_name"], "Mira");
  std::string wrong = account["secret"];
  wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
  json bad = {{"id", account["id"]}, {"secret", wrong}};
  json good = {{"id", account["id"]}, {"secret", account["secret"]}};

  for (const char* path : {"/accounts/services/sign-in", "/accounts/services/delete"}) {
    auto refused = client->Post(path, bad.dump(), "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401) << path;
    EXPECT_EQ(Body(refused)["error"], "Wrong id or secret.");
  }
  auto elsewhere = client->Post("/accounts/backend/sign-in", good.dump(), "application/json");
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(elsewhere->status, 401);
  auto still = client->Post("/accounts/services/sign-in", good.dump(), "application/json");
  ASSERT_TRUE(still);
  EXPECT_EQ(still->status, 200);
  EXPECT_EQ(Body(still)["display_name"], "Mira");
}

TEST_F(OpsServerTest, AccountsSurviveARestartAndOnlyTheSecretsHashIsStored) {
  auto created = client->Post("/accounts/backend/create", "", "application/json");
  ASSERT_TRUE(created);
  json account = Body(created);
  Restart(GoodConfig());
  json credentials = {{"id", account["id"]}, {"secret", account["secret"]}};
  auto signed_in = client->Post("/accounts/backend/sign-in", credentials.dump(), "application/json");
  ASSERT_TRUE(signed_in);
  EXPECT_EQ(signed_in->status, 200);
  server->Stop();
  for (const auto& file : std::filesystem::directory_iterator(folder.path() / "data")) {
    EXPECT_EQ(ReadText(file.path()).find(account["secret"].get<std::string>()), std::string::npos) << file.path();
  }
  EXPECT_EQ(std::filesystem::status(folder.path() / "data").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST_F(OpsServerTest, IdsAreNotRepeated) {
  tune = [](OpsOptions& options) { options.account_create_limit = {50, 1}; };
  Restart(GoodConfig());
  std::set<std::string> ids;
  for (int i = 0; i < 50; ++i) {
    auto created = client->Post("/accounts/backend/create", "", "application/json");
    ASSERT_TRUE(created);
    ids.insert(Body(created)["id"].get<std::string>());
  }
  EXPECT_EQ(ids.size(), 50u);
}

struct BadRequest {
  const char* name;
  const char* method;
  const char* path;
  const char* body;
  const char* type;
  int status;
  const char* error;  // part of the answer's error text
};

void PrintTo(const BadRequest& c, std::ostream* os) { *os << c.name; }

class BadRequests : public OpsServerTest, public ::testing::WithParamInterface<BadRequest> {};

TEST_P(BadRequests, GetAClearClientError) {
  const BadRequest& bad = GetParam();
  httplib::Result answer =
      std::string(bad.method) == "GET" ? client->Get(bad.path) : client->Post(bad.path, bad.body, bad.type);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, bad.status);
  json body = Body(answer);
  EXPECT_NE(body["error"].get<std::string>().find(bad.error), std::string::npos) << answer->body;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadRequests,
    ::testing::Values(
        BadRequest{"UnknownPath", "GET", "/nothing", "", "", 404, "nothing at this address"},
        BadRequest{"UnknownService", "POST", "/accounts/admin/create", "", "application/json", 404, "nothing"},
        BadRequest{"PostToConfig", "POST", "/config", "{}", "application/json", 405, "method"},
        BadRequest{"GetOfAnAccountAction", "GET", "/accounts/backend/create", "", "", 405, "method"},
        BadRequest{"BodyNotJson", "POST", "/accounts/backend/sign-in", "{id:", "application/json", 400, "JSON object"},
        BadRequest{"FieldNotText", "POST", "/accounts/backend/sign-in", R"({"id": 5, "secret": "s"})",
                   "application/json", 400, "'id' must be a text"},
        BadRequest{"SecretMissing", "POST", "/accounts/backend/sign-in", R"({"id": "abc"})", "application/json", 400,
                   "'secret' is missing"},
        BadRequest{"NotAnId", "POST", "/accounts/backend/delete", R"({"id": "../x", "secret": "s"})",
                   "application/json", 400, "not an account id"},
        BadRequest{"BrokenEscape", "POST", "/accounts/backend/sign-in", "id=%zz&secret=1",
                   "application/x-www-form-urlencoded", 400, "escape"},
        BadRequest{"FieldTwice", "POST", "/accounts/backend/sign-in", "id=a&id=b&secret=1",
                   "application/x-www-form-urlencoded", 400, "given twice"},
        BadRequest{"WrongBodyType", "POST", "/accounts/backend/create", "<xml/>", "text/xml", 415, "application/json"},
        BadRequest{"DisplayNameWithControls", "POST", "/accounts/backend/create", R"({"display_name": "a\u0007b"})",
                   "application/json", 400, "display_name"},
        // A form carries any bytes (JSON text cannot hold broken UTF-8).
        BadRequest{"DisplayNameOverlong", "POST", "/accounts/backend/create", "display_name=a%C0%AFb",
                   "application/x-www-form-urlencoded", 400, "display_name"},
        BadRequest{"DisplayNameSurrogate", "POST", "/accounts/backend/create", "display_name=a%ED%A0%80b",
                   "application/x-www-form-urlencoded", 400, "display_name"},
        BadRequest{"DisplayNamePastTheLastCodePoint", "POST", "/accounts/backend/create", "display_name=a%F4%90%80%80b",
                   "application/x-www-form-urlencoded", 400, "display_name"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpsServerTest, OversizedBodyIsRefused) {
  auto answer = client->Post("/accounts/backend/create", std::string(64 * 1024, 'x'), "application/json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 413);
}

// One line per request, and none of them holds the caller's address or a secret.
TEST_F(OpsServerTest, RequestLogHasOneLinePerRequestAndNothingPersonal) {
  Restart(GoodConfig(), "Germany");
  log.Clear();
  auto created = client->Post("/accounts/backend/create", "", "application/json");
  ASSERT_TRUE(created);
  const std::string secret = Body(created)["secret"];
  const std::string id = Body(created)["id"];
  json credentials = {{"id", id}, {"secret", secret}};
  client->Post("/accounts/backend/sign-in", credentials.dump(), "application/json");
  client->Get("/ip/1?email=someone@example.org");
  client->Get("/health");
  client->Get("/mail/someone@example.org");
  server->Stop();  // every line is written

  std::vector<std::string> requests;
  for (const auto& line : log.Lines()) {
    EXPECT_EQ(line.text.find("127.0.0.1"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(id), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("example.org"), std::string::npos) << line.text;
    if (line.text.find(" us") != std::string::npos) requests.push_back(line.text);
  }
  ASSERT_EQ(requests.size(), 5u);
  // Each line is written when its answer has gone out, so two requests in a
  // row may log in either order.
  for (const char* start : {"POST /accounts/backend/create 201 ", "POST /accounts/backend/sign-in 200 ",
                            "GET /ip/1 200 ", "GET /health 204 0 B ", "GET (another path) 404 "}) {
    EXPECT_EQ(
        std::count_if(requests.begin(), requests.end(), [&](const std::string& r) { return r.starts_with(start); }), 1)
        << start;
  }
}

TEST_F(OpsServerTest, UnknownLocalCountryIsRefusedAtStart) {
  client.reset();
  server.reset();
  EXPECT_THROW(StartServer(GoodConfig(), "Germania"), std::runtime_error);
}

}  // namespace
}  // namespace clicker::ops::testing
