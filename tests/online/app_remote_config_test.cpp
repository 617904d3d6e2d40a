// Remote configuration and the version check against a loopback
// configuration server (scripted, and the real clicker-ops).
#include "online/app_remote_config.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <optional>
#include <sstream>

#include "engine/ui/text.h"
#include "online/online_fixture.h"
#include "protocol/config_record.h"
#include "services/store_page.h"
#include "text/texts.h"

namespace clicker::testing_online {
namespace {

using nlohmann::json;

// One configuration as clicker-ops serves it: the lists as JSON texts.
std::string Config(const json& codes, const json& pricing, std::optional<json> version) {
  json body = json::object();
  // A list is dumped to text and served as a JSON string. An argument that is already a string
  // goes in unchanged, which lets a case serve broken text such as an unfinished list.
  body[protocol::config::kPromoCodes] = codes.is_string() ? codes : json(codes.dump());
  body[protocol::config::kCountryPricing] = pricing.is_string() ? pricing : json(pricing.dump());
  // Without a version the key is left out altogether, which differs from serving it with the wrong
  // type, as json("50") does.
  if (version) body[protocol::config::kNewestVersion] = *version;
  return body.dump();
}

const json kCodesA = json::array({{{"Name", "WELCOME"}, {"Reward", 5000}, {"Type", "coin"}, {"Ads", ""}},
                                  {{"Name", "TESTER"}, {"Reward", 0}, {"Type", "coin"}, {"Ads", "no"}}});
// kBadAnswers is built from this list and kPricingB during static initialisation, which follows
// the order of definition in a file, so both must stay above it.
const json kCodesB = json::array({{{"Name", "SPRING"}, {"Reward", 1000}, {"Type", "coin"}}});
// The second row leaves out Min and Max on purpose, so that a test can see them read as 0.
const json kPricingA =
    json::array({{{"Country", "Germany"}, {"Min", 10}, {"Max", 20}, {"ToUSD", 0.045}, {"NeedWatch", 7}},
                 {{"Country", "Other countries"}, {"ToUSD", 0.01}, {"NeedWatch", 12}}});
const json kPricingB = json::array({{{"Country", "Other countries"}, {"ToUSD", 0.02}, {"NeedWatch", 9}}});

// Stands in for the real store page: it notes each id asked for and reports success, so a test can
// compare the whole list of calls.
class RecordingStorePage : public StorePage {
 public:
  bool Open(std::string_view app_id) override {
    opened.emplace_back(app_id);
    return true;
  }
  std::vector<std::string> opened;
};

// Fixture with a scripted configuration server. A test calls Serve to choose the answer, Start to
// build the scene and make the first fetch, then NextFetch for each later one. The request handler
// runs on a server thread, so what it shares with the test is guarded by the mutex.
class RemoteConfigTest : public OnlineTest {
 protected:
  void SetUp() override {
    server.server.Get("/config", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      ++fetches;
      // A request without the header is recorded as an empty string, so this list has one entry
      // for each fetch.
      if_none_match.push_back(req.get_header_value("If-None-Match"));
      const std::string etag = "\"v" + std::to_string(version) + "\"";
      res.set_header("ETag", etag);
      // The client already holds this version, so it gets a 304 without a body. The fetch was
      // counted above, so Fetches includes unchanged answers as well.
      if (req.get_header_value("If-None-Match") == etag) {
        res.status = 304;
        return;
      }
      res.set_content(document, "application/json");
    });
    server.Start();
    services_options.config_url = server.Url("/config");
    services_options.accounts_url = server.Url("/accounts");
  }

  // Serves `body` from now on, under a new ETag.
  void Serve(std::string body) {
    std::lock_guard lock(mutex);
    document = std::move(body);
    // The tag changes even when the body is the same, so the next fetch gets a full answer. The
    // first Serve of a test gives "v1", the second "v2".
    ++version;
  }
  int Fetches() {
    std::lock_guard lock(mutex);
    return fetches;
  }

  // A start of the game with `version_text` as the application's version;
  // FakeStart as the connectivity gate calls it, and its first fetch.
  AppRemoteConfig& Start(const std::string& version_text = "1.0.0") {
    // The version must be set before FakeStart, which builds the label texts and the build number
    // from it.
    app.version = version_text;
    Launch();
    engine->SetStorePage(&store_page);
    panel = &engine->CreateObject("UpdatePanel");
    // Hidden first, so that a panel found active later was shown by the component.
    panel->SetActive(false);
    auto& long_text = engine->CreateObject("Version").AddComponent<Text>();
    auto& short_text = engine->CreateObject("VersionMenu").AddComponent<Text>();
    auto& config = engine->CreateObject("AppRemoteConfig").AddComponent<AppRemoteConfig>();
    config.UpdatePanel = panel;
    config.CurrentVersion = &long_text;
    config.CurrentVersionMenu = &short_text;
    config.FakeStart();
    Settle();
    return config;
  }
  // The next repeating fetch (2 s later), answered and applied.
  void NextFetch() {
    // Expects the clock to stand at a fetch, as it does after Start or another NextFetch. Exactly
    // one request may follow; a test that has already used part of the period must run just the
    // rest of it.
    const int before = Fetches();
    RunGame(2.0);
    Settle();
    EXPECT_EQ(Fetches(), before + 1);
  }

  // Guards document, version, fetches and if_none_match, which the server thread and the test both
  // use.
  std::mutex mutex;
  std::string document = "{}";
  int version = 0;
  int fetches = 0;
  std::vector<std::string> if_none_match;
  GameObject* panel = nullptr;
  RecordingStorePage store_page;
};

// Keeps the order of the list, so comparing the result checks order and length as well as the
// names.
std::vector<std::string> Names(const std::vector<RemoteCode>& codes) {
  std::vector<std::string> out;
  for (const auto& c : codes) out.push_back(c.Name);
  return out;
}
std::vector<std::string> Countries(const std::vector<RemoteCountry>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.Country);
  return out;
}

TEST_F(RemoteConfigTest, EachResultReplacesTheListsWholeAndMovesTheUpdatePanel) {
  Serve(Config(kCodesA, kPricingA, 200));
  AppRemoteConfig& config = Start("1.0.0");
  EXPECT_EQ(config.CurrentVersion->text, "Version: v1.0.0 (15)");
  EXPECT_EQ(config.CurrentVersionMenu->text, "1.0.0 (15)");
  // 1.0.0 becomes 100 when its digits are joined; the served versions below are compared with this
  // number.
  EXPECT_EQ(config.appVersionBuild, 100);
  EXPECT_EQ(Fetches(), 1) << "the first fetch at 0 s";
  EXPECT_EQ(Names(config.PromoCode), (std::vector<std::string>{"WELCOME", "TESTER"}));
  EXPECT_EQ(config.PromoCode[0].Reward, 5000);
  EXPECT_EQ(config.PromoCode[1].Ads, "no");
  EXPECT_EQ(Countries(config.PromoCountry), (std::vector<std::string>{"Germany", "Other countries"}));
  // 0.045 has no exact binary form, so the comparison allows for rounding.
  EXPECT_FLOAT_EQ(config.PromoCountry[0].ToUSD, 0.045f);
  EXPECT_EQ(config.PromoCountry[1].Min, 0) << "a missing number is 0";
  EXPECT_EQ(config.appVersionRemote, 200);
  EXPECT_TRUE(panel->activeSelf()) << "a newer version shows the panel";

  // Not yet: the next fetch is 2 s after the first.
  RunGame(1.9);
  EXPECT_EQ(Fetches(), 1);
  // Served between two fetches, so nothing changes until the next one. Version 100 equals the
  // running build and is therefore not newer.
  Serve(Config(kCodesB, json::array(), 100));
  // 1.9 s and 0.1 s make up the 2 s period; NextFetch would run a full 2 s more.
  RunGame(0.1);
  Settle();
  EXPECT_EQ(Fetches(), 2);
  EXPECT_EQ(Names(config.PromoCode), std::vector<std::string>{"SPRING"});
  EXPECT_TRUE(config.PromoCountry.empty()) << "an empty list empties it";
  EXPECT_FALSE(panel->activeSelf()) << "the running build is as new: hidden again";

  // Brings the panel back, so that the empty configuration after it can show that an active panel
  // is left alone.
  Serve(Config(kCodesB, kPricingB, 300));
  NextFetch();
  EXPECT_TRUE(panel->activeSelf());

  // No version at all: the panel keeps its state; absent lists read as empty.
  Serve("{}");
  NextFetch();
  // 0 is below the running build's 100, yet it does not hide the panel: it stands for no version.
  EXPECT_EQ(config.appVersionRemote, 0);
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_TRUE(config.PromoCode.empty());
  EXPECT_TRUE(config.PromoCountry.empty());
}

// A later answer with something wrong in it, after a good one: which lists
// it still replaces, and whether its version check ran.
struct BadAnswerCase {
  const char* name;
  std::string body;
  bool codes_replaced;
  bool pricing_replaced;
  int remote_version;  // 300 is the first answer's: the check was skipped
  bool panel_shown;
};

std::string BadName(const testing::TestParamInfo<BadAnswerCase>& info) { return info.param.name; }
void PrintTo(const BadAnswerCase& c, std::ostream* os) { *os << c.name; }

class RemoteConfigBadAnswerTest : public RemoteConfigTest, public testing::WithParamInterface<BadAnswerCase> {};

// The answer is applied in the order codes, pricing, version, and a fault stops what follows it.
// With unreadable pricing the codes become SPRING, but the pricing and the 300 stay. With a bad
// code, even the good pricing is not taken. The served 50 is below the build's 100, so a check
// that ran by mistake would hide the panel and be noticed.
const BadAnswerCase kBadAnswers[] = {
    {"PricingTextIsNotJson", Config(kCodesB, json("[{\"Country\": "), 50), true, false, 300, true},
    {"PricingIsNotAList", Config(kCodesB, json::object({{"Country", "Germany"}}), 50), true, false, 300, true},
    {"CodeOfTheWrongType", Config(json::array({{{"Name", "SPRING"}, {"Reward", "lots"}}}), kPricingB, 50), false, false,
     300, true},
    {"PricingOfTheWrongType", Config(kCodesB, json::array({{{"Country", "Germany"}, {"NeedWatch", 7.5}}}), 50), true,
     false, 300, true},
    // Read as absent, as no version: the lists follow, the panel stays.
    {"VersionAsText", Config(kCodesB, kPricingB, json("50")), true, true, 0, true},
    // The provider keeps the configuration it held, which is applied again.
    {"AnswerIsNotJson", "<html>upstream down</html>", false, false, 300, true},
    {"AnswerIsAList", "[1, 2]", false, false, 300, true},
};

TEST_P(RemoteConfigBadAnswerTest, KeepsWhatComesAfterTheFaultAndSkipsTheCheck) {
  const BadAnswerCase& c = GetParam();
  // 300 is above the build's 100, so the panel starts out shown and a skipped check can be told
  // from one that ran.
  Serve(Config(kCodesA, kPricingA, 300));
  AppRemoteConfig& config = Start();
  ASSERT_TRUE(panel->activeSelf());

  Serve(c.body);
  NextFetch();
  const std::vector<std::string> codes_a{"WELCOME", "TESTER"}, codes_b{"SPRING"};
  const std::vector<std::string> pricing_a{"Germany", "Other countries"}, pricing_b{"Other countries"};
  EXPECT_EQ(Names(config.PromoCode), c.codes_replaced ? codes_b : codes_a);
  EXPECT_EQ(Countries(config.PromoCountry), c.pricing_replaced ? pricing_b : pricing_a);
  EXPECT_EQ(config.appVersionRemote, c.remote_version);
  EXPECT_EQ(panel->activeSelf(), c.panel_shown);
  EXPECT_FALSE(log.Lines().empty());
  EXPECT_TRUE(log.Contains("Remote config") || log.Contains("Remote configuration")) << "the fault is logged";

  // The next good answer is taken whole, check included.
  Serve(Config(kCodesB, kPricingB, 50));
  // 50 is older than the running build, so the hidden panel below proves that the check ran again.
  NextFetch();
  EXPECT_EQ(Names(config.PromoCode), std::vector<std::string>{"SPRING"});
  EXPECT_EQ(Countries(config.PromoCountry), std::vector<std::string>{"Other countries"});
  EXPECT_FALSE(panel->activeSelf());
}

INSTANTIATE_TEST_SUITE_P(Faults, RemoteConfigBadAnswerTest, testing::ValuesIn(kBadAnswers), BadName);

TEST_F(RemoteConfigTest, AnUnchangedConfigurationIsAskedWithItsETagAndKept) {
  Serve(Config(kCodesA, kPricingA, 100));
  AppRemoteConfig& config = Start();
  NextFetch();
  NextFetch();
  {
    // The server thread appends to this list, so it is read under the lock; the block releases it
    // before the next fetch needs it.
    std::lock_guard lock(mutex);
    ASSERT_EQ(if_none_match.size(), 3u);
    EXPECT_EQ(if_none_match[0], "") << "nothing held yet";
    EXPECT_EQ(if_none_match[1], "\"v1\"");
    EXPECT_EQ(if_none_match[2], "\"v1\"");
  }
  EXPECT_EQ(services->etag(), "\"v1\"");
  EXPECT_EQ(Names(config.PromoCode), (std::vector<std::string>{"WELCOME", "TESTER"})) << "kept on a 304";
  EXPECT_EQ(config.PromoCountry.size(), 2u);
  EXPECT_FALSE(panel->activeSelf());

  // A changed one comes whole under its new tag.
  Serve(Config(kCodesB, kPricingB, 100));
  NextFetch();
  EXPECT_EQ(Names(config.PromoCode), std::vector<std::string>{"SPRING"});
  EXPECT_EQ(services->etag(), "\"v2\"");
}

TEST_F(RemoteConfigTest, AFailedFetchKeepsTheListsAndIsLoggedOnce) {
  Serve(Config(kCodesA, kPricingA, 100));
  AppRemoteConfig& config = Start();
  server.Stop();
  // Long enough for three fetches at 2 s each, so a line for each failure would be counted more
  // than once below.
  RunGame(6.0);
  Settle();
  EXPECT_EQ(config.PromoCode.size(), 2u);
  EXPECT_EQ(config.PromoCountry.size(), 2u);
  int failures = 0;
  // Each comparison adds 0 or 1, so this counts matching lines.
  for (const auto& line : log.Lines()) failures += line.text.find("the fetch failed") != std::string::npos;
  EXPECT_EQ(failures, 1) << "one line for a run of failures";
}

TEST(RemoteConfigVersion, TheBuildNumberIsTheVersionsDigits) {
  struct Case {
    const char* version;
    std::optional<int> number;
  };
  // Dots are dropped and the digits read as one number: 1.0.15 gives 1015, and 0.0.1 loses its
  // leading zeros and gives 1. An empty text, a letter, a hyphen or a space gives no number, and
  // neither does 99999999999, which is too large for an int.
  const Case cases[] = {
      {"1.0.0", 100},
      {"1.0.15", 1015},
      {"2.3", 23},
      {"7", 7},
      {"1..2", 12},
      {"0.0.1", 1},
      {"", std::nullopt},
      {"1.0-beta", std::nullopt},
      {"v1.0", std::nullopt},
      {"1.0.0 ", std::nullopt},
      {"99.999.999.999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(AppRemoteConfig::BuildNumber(c.version), c.number) << c.version;
}

TEST_F(RemoteConfigTest, AVersionTextThatIsNoNumberArmsNoFetch) {
  Serve(Config(kCodesA, kPricingA, 200));
  AppRemoteConfig& config = Start("1.0-beta");
  EXPECT_EQ(config.CurrentVersion->text, "Version: v1.0-beta (15)") << "the texts are set before the check";
  EXPECT_FALSE(config.IsInvoking(&AppRemoteConfig::CheckVersion));
  // Fetches would have come at 0, 2 and 4 s, so a count of 0 means that none was armed, not that
  // it was late.
  RunGame(5.0);
  Settle();
  EXPECT_EQ(Fetches(), 0);
  EXPECT_TRUE(config.PromoCode.empty());
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_TRUE(log.Contains("1.0-beta"));
}

TEST_F(RemoteConfigTest, TheUpdateButtonOpensTheStorePageAndQuits) {
  AppRemoteConfig& config = Start();
  config.OpenUrlStorePage();
  EXPECT_EQ(store_page.opened, std::vector<std::string>{texts::RemoteStoreAppId()});
  EXPECT_TRUE(engine->quitRequested());
}

TEST_F(RemoteConfigTest, TheShippedExampleServedByClickerOps) {
  std::ifstream example(std::string(CLICKER_SOURCE_DIR) + "/ops/config.example.json");
  std::stringstream text;
  text << example.rdbuf();
  // A file that cannot be opened leaves the text empty, so the test stops here instead of serving
  // nothing.
  ASSERT_FALSE(text.str().empty());
  StartOps({.config_json = text.str()});
  // Replaces the scripted server's address before Start launches the game. Requests then bypass
  // the fixture's handler, so Fetches and NextFetch cannot be used in this test.
  services_options.config_url = ops->ConfigUrl();
  AppRemoteConfig& config = Start();
  const std::string etag = services->etag();
  EXPECT_FALSE(etag.empty());
  RunGame(2.0);  // the next fetch, answered 304
  Settle();
  EXPECT_EQ(services->etag(), etag);
  // These expected values mirror the example file and must change along with it.
  EXPECT_EQ(config.PromoCode.size(), 4u);
  EXPECT_EQ(config.PromoCountry.back().Country, "Other countries");
  EXPECT_EQ(config.appVersionRemote, 100);
  EXPECT_FALSE(panel->activeSelf()) << "this build is the newest";
}

}  // namespace
}  // namespace clicker::testing_online
