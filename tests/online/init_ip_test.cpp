// Country by IP: the three lookup services asked in turn against loopback
// servers, the country table, and what is stored.
#include "online/init_ip.h"

#include <array>
#include <atomic>
#include <optional>

#include "online/online_fixture.h"
#include "scenes/online_services.h"
#include "settings/settings.h"
#include "text/texts.h"

namespace clicker::testing_online {
namespace {

// Drives InitIP against a loopback server whose three paths stand in for the lookup services, then
// checks the store, the log and the component's UserLocation. A test fills the answers first, then
// LookUp builds a new engine on the same store, starts the component and runs frames until its
// routine has ended, so the checks see a finished lookup. The store outlives each engine, which
// lets one test play several starts in a row. A second fixture runs the same steps against the
// real clicker-ops and the shipped table.
const std::vector<AllCountry> kTable = {
    {"Germany", "DE", "Euro", "EUR"},
    {"Japan", "JP", "Yen", "JPY"},
    // A second row of one name: the later row is the one used.
    {"Japan", "JP", "Japanese Yen", "JPX"},
};

// What /ip/N answers: a status and a body.
struct Answer {
  // The defaults make a service that answers but names nothing: "{}" is valid JSON without fields,
  // so the lookup moves on to the next service.
  int status = 200;
  std::string body = "{}";
};

class InitIpTest : public OnlineTest {
 protected:
  void SetUp() override {
    for (int n = 1; n <= 3; ++n) {
      // The handler takes n by value because it runs long after the loop has ended, but reads
      // answers through this, so a test can change an answer between lookups without registering
      // again.
      server.server.Get("/ip/" + std::to_string(n), [this, n](const httplib::Request&, httplib::Response& res) {
        const Answer& a = answers[static_cast<size_t>(n - 1)];
        ++asked[static_cast<size_t>(n - 1)];
        res.status = a.status;
        res.set_content(a.body, "application/json");
      });
    }
    server.Start();
    store.SetString("Unrelated", "kept");
  }

  // One start of the game: a new engine on the same store, one lookup.
  InitIP& LookUp() {
    Launch();
    auto& ip = engine->CreateObject("InitIP").AddComponent<InitIP>();
    // The table and addresses go in before FakeStart, which sets the lookup going with them.
    ip.DataCountry = kTable;
    ip.LookupUrls = {server.Url("/ip/1"), server.Url("/ip/2"), server.Url("/ip/3")};
    ip.FakeStart();
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function must return a
    // reference. RunUntil gives up after 10 s of real time.
    EXPECT_TRUE(RunUntil([&] { return engine->routineCount() == 0; }));
    return ip;
  }

  // Keeps an absent key apart from a stored empty string. The cases depend on it: with no matching
  // row the current country is stored as "", while the first country is not written.
  std::optional<std::string> Stored(const std::string& key) const {
    if (!store.HasKey(key)) return std::nullopt;
    return store.GetString(key);
  }

  // Written by the test only while no request is in flight, because the server's threads read it
  // without a lock.
  std::array<Answer, 3> answers;
  // Atomic because the handlers count on the server's threads. The counts add up over all lookups
  // of one test; a new fixture starts again at zero.
  std::array<std::atomic<int>, 3> asked{};
};

// One chain: the three answers, which services were asked, what is stored
// (nullopt: the key is absent).
struct ChainCase {
  const char* name;
  std::array<Answer, 3> answers;
  std::array<int, 3> asked;
  std::optional<std::string> current_ip, current_country, current_currency;
  std::optional<std::string> first_ip, first_country, first_currency;
};

// The name becomes the last part of the test's name, so it must be unique and hold only letters
// and digits, as in Chains/InitIpChainTest.AsksInTurnAndStores/FirstServiceAnswersAlone.
std::string CaseName(const testing::TestParamInfo<ChainCase>& info) { return info.param.name; }
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// base beside the fixture's own.
class InitIpChainTest : public InitIpTest, public testing::WithParamInterface<ChainCase> {};

// Stays above kChains, which copies it while the file's globals are initialised in order.
const std::optional<std::string> kAbsent;

// Answers left out of a row are the default "{}". An empty answer and an unreadable one differ:
// after "{}" the next service is asked, but a body that is not JSON, or a number where text is
// expected, ends the lookup with nothing stored. So {"query":42} from the second service gives the
// counts 1, 1, 0.
const ChainCase kChains[] = {
    {"FirstServiceAnswersAlone",
     {Answer{200, R"({"ip":"203.0.113.7","country_name":"Germany","city":"Berlin","IP":"ignored"})"}},
     {1, 0, 0},
     "203.0.113.7",
     "Germany",
     "EUR",
     "203.0.113.7",
     "Germany",
     "EUR"},
    // Only the body counts, not the request's status.
    {"AnErrorStatusWithAnAnswerStillCounts",
     {Answer{503, R"({"ip":"203.0.113.7","country_name":"Germany"})"}},
     {1, 0, 0},
     "203.0.113.7",
     "Germany",
     "EUR",
     "203.0.113.7",
     "Germany",
     "EUR"},
    // The first service's fields are ip and country_name: its "country" is not read.
    {"SecondServiceWhenTheFirstNamesNeither",
     {Answer{200, R"({"ip":"","country":"Germany"})"}, Answer{200, R"({"query":"198.51.100.2","country":"Japan"})"}},
     {1, 1, 0},
     "198.51.100.2",
     "Japan",
     "JPX",
     "198.51.100.2",
     "Japan",
     "JPX"},
    // A name that differs in case matches no row: the address alone is kept.
    {"ThirdServiceAndACaseSensitiveMatch",
     {Answer{}, Answer{200, R"({"ip":"1.2.3.4"})"}, Answer{200, R"({"ip":"192.0.2.9","country":"germany"})"}},
     {1, 1, 1},
     "192.0.2.9",
     "",
     "",
     "192.0.2.9",
     kAbsent,
     kAbsent},
    {"NoServiceNamesAnythingAndTheFallBackIsStored",
     {Answer{}, Answer{}, Answer{}},
     {1, 1, 1},
     "127.0.0.1",
     "",
     "",
     "127.0.0.1",
     kAbsent,
     kAbsent},
    {"AnAnswerThatIsNotJsonEndsTheLookup",
     {Answer{200, "<html>busy</html>"}},
     {1, 0, 0},
     kAbsent,
     kAbsent,
     kAbsent,
     kAbsent,
     kAbsent,
     kAbsent},
    {"AnAnswerOfTheWrongTypeEndsTheLookup",
     {Answer{}, Answer{200, R"({"query":42,"country":"Japan"})"}},
     {1, 1, 0},
     kAbsent,
     kAbsent,
     kAbsent,
     kAbsent,
     kAbsent,
     kAbsent},
};

TEST_P(InitIpChainTest, AsksInTurnAndStores) {
  const ChainCase& c = GetParam();
  answers = c.answers;
  InitIP& ip = LookUp();

  EXPECT_EQ(asked[0], c.asked[0]);
  EXPECT_EQ(asked[1], c.asked[1]);
  EXPECT_EQ(asked[2], c.asked[2]);
  EXPECT_EQ(Stored(texts::KeyCurrentIp()), c.current_ip);
  EXPECT_EQ(Stored(texts::KeyCurrentCountry()), c.current_country);
  EXPECT_EQ(Stored(texts::KeyCurrentCurrencyCode()), c.current_currency);
  EXPECT_EQ(Stored(texts::KeyFirstIpAddress()), c.first_ip);
  EXPECT_EQ(Stored(texts::KeyFirstCountry()), c.first_country);
  EXPECT_EQ(Stored(texts::KeyFirstCurrencyCode()), c.first_currency);
  EXPECT_EQ(store.GetString("Unrelated"), "kept");
  // A row that sets current_ip must set the current country and currency too, if only to "",
  // because all three are dereferenced here.
  if (c.current_ip) {
    EXPECT_EQ(ip.UserLocation.IP, *c.current_ip);
    EXPECT_EQ(ip.UserLocation.Country, *c.current_country);
    EXPECT_EQ(ip.UserLocation.CurrencyCode, *c.current_currency);
  } else {
    EXPECT_TRUE(log.Contains("cannot be read")) << "the failure is logged";
    EXPECT_TRUE(ip.UserLocation.IP.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Chains, InitIpChainTest, testing::ValuesIn(kChains), CaseName);

TEST_F(InitIpTest, SetOnceKeysKeepTheFirstLookupAndCurrentKeysTheLatest) {
  // First start: a country the table does not list.
  answers[0] = Answer{200, R"({"ip":"203.0.113.7","country_name":"Atlantis"})"};
  // The address is kept at once, but the unlisted country leaves both first-country keys
  // unwritten, so a later start can still fill them.
  LookUp();
  EXPECT_EQ(Stored(texts::KeyFirstIpAddress()), "203.0.113.7");
  EXPECT_EQ(Stored(texts::KeyFirstCountry()), kAbsent);
  EXPECT_EQ(Stored(texts::KeyFirstCurrencyCode()), kAbsent);
  EXPECT_EQ(Stored(texts::KeyCurrentCountry()), "");

  // Second start, another address and a listed country.
  answers[0] = Answer{200, R"({"ip":"198.51.100.2","country_name":"Germany"})"};
  // Each first key is settled on its own: the address stays from the first start, while country
  // and currency come from this one, the first to match a row.
  LookUp();
  EXPECT_EQ(Stored(texts::KeyFirstIpAddress()), "203.0.113.7");
  EXPECT_EQ(Stored(texts::KeyCurrentIp()), "198.51.100.2");
  EXPECT_EQ(Stored(texts::KeyFirstCountry()), "Germany");
  EXPECT_EQ(Stored(texts::KeyFirstCurrencyCode()), "EUR");
  EXPECT_EQ(Stored(texts::KeyCurrentCurrencyCode()), "EUR");

  // Third start, another country: only the current keys follow.
  answers[0] = Answer{200, R"({"ip":"192.0.2.9","country_name":"Japan"})"};
  LookUp();
  EXPECT_EQ(Stored(texts::KeyFirstCountry()), "Germany");
  EXPECT_EQ(Stored(texts::KeyFirstCurrencyCode()), "EUR");
  EXPECT_EQ(Stored(texts::KeyCurrentCountry()), "Japan");
  EXPECT_EQ(Stored(texts::KeyCurrentCurrencyCode()), "JPX");
}

TEST_F(InitIpTest, NoServerAtAllEndsTheLookupWithNothingStored) {
  // SetUp has already started the server, so its port number is still known and Url gives an
  // address where nothing listens any more.
  server.Stop();
  InitIP& ip = LookUp();
  // A failed connection ends the chain like an unreadable body does; the log line checked below
  // names the first address.
  EXPECT_EQ(asked[0] + asked[1] + asked[2], 0);
  EXPECT_EQ(Stored(texts::KeyCurrentIp()), kAbsent);
  EXPECT_TRUE(ip.UserLocation.IP.empty());
  EXPECT_TRUE(log.Contains(server.Url("/ip/1"))) << "the line names the address";
}

// The real operator server and the country table the game ships.
class InitIpOpsTest : public OnlineTest {
 protected:
  // StartOps must come first: ops is an empty optional until then, and its port is needed for the
  // addresses.
  InitIP& LookUp() {
    Launch();
    auto& ip = engine->CreateObject("InitIP").AddComponent<InitIP>();
    ip.DataCountry = LoadCountryTable(Settings::Defaults().assets_dir);
    ip.LookupUrls = {ops->Url("/ip/1"), ops->Url("/ip/2"), ops->Url("/ip/3")};
    ip.FakeStart();
    EXPECT_TRUE(RunUntil([&] { return engine->routineCount() == 0; }));
    return ip;
  }
};

TEST_F(InitIpOpsTest, ALocalCountryIsFoundByTheFirstServiceInTheShippedTable) {
  StartOps({.local_country = "Germany"});
  InitIP& ip = LookUp();
  // Shows that the shipped table was really loaded, since a missing one would otherwise only
  // appear as an unmatched country.
  EXPECT_GT(ip.DataCountry.size(), 200u);
  EXPECT_EQ(store.GetString(texts::KeyCurrentCountry()), "Germany");
  EXPECT_EQ(store.GetString(texts::KeyCurrentCurrencyCode()), "EUR");
  // The server sees the test calling over loopback, so that is the address it reports.
  EXPECT_EQ(store.GetString(texts::KeyCurrentIp()), "127.0.0.1");
  EXPECT_EQ(ip.UserLocation.CountryCode, "DE");
  EXPECT_TRUE(log.Contains(texts::IpLookupFirst()));
  EXPECT_FALSE(log.Contains(texts::IpLookupSecond())) << "one request was enough";
}

TEST_F(InitIpOpsTest, WithoutALocalCountryTheChainRunsToItsFallBack) {
  // Without the local_country option the server gets no --local-country argument and names no
  // country for a loopback caller.
  StartOps();
  InitIP& ip = LookUp();
  EXPECT_TRUE(log.Contains(texts::IpLookupSecond()));
  EXPECT_TRUE(log.Contains(texts::IpLookupThird()));
  // CountryByIP keeps the name the chain fell back to, while the stored country is empty because
  // that name matched no row.
  EXPECT_EQ(ip.UserLocation.CountryByIP, texts::IpFallbackCountry());
  EXPECT_EQ(store.GetString(texts::KeyCurrentIp()), texts::IpFallbackAddress());
  EXPECT_EQ(store.GetString(texts::KeyCurrentCountry()), "");
}

}  // namespace
}  // namespace clicker::testing_online
