// The online addresses among the settings: one base for all of them, each
// of them on its own, lists, and what is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "settings/settings.h"

namespace clicker {
namespace {

namespace fs = std::filesystem;
using List = std::vector<std::string>;

// Each test gets its own temporary folder, and the settings file is placed inside it, so no test
// can read the user's real file or one left by another test.
class SettingsAddressesTest : public testing::Test {
 protected:
  SettingsAddressesTest() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string
    // and not a literal.
    std::string pattern = (fs::temp_directory_path() / "clicker-addresses-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    // A lookup that answers null makes each variable it is asked for look unset, so the defaults
    // here don't depend on the environment of whoever runs the tests.
    defaults_ = Settings::Defaults([](const char*) -> const char* { return nullptr; });
    defaults_.data_dir = (dir_ / "data").string();
    defaults_.config_file = (dir_ / "settings.json").string();
  }
  ~SettingsAddressesTest() override { fs::remove_all(dir_); }

  ParseResult Parse(const std::string& file, std::vector<std::string> flags, Settings& out) {
    // Empty text writes nothing and also leaves an existing file in place. The unnamed stream
    // closes at the end of the statement, so the text is on disk before the parser runs.
    if (!file.empty()) std::ofstream(defaults_.config_file) << file;
    std::vector<const char*> argv = {"clicker"};
    // The loop takes references because argv borrows the characters. A copy would leave dangling
    // pointers after each round.
    for (const auto& f : flags) argv.push_back(f.c_str());
    return ParseSettings(static_cast<int>(argv.size()), argv.data(), defaults_, out);
  }

  fs::path dir_;
  Settings defaults_;
  RecordingLogSink log_;
  // Declared after log_ because it refers to it: it is built second and destroyed first.
  ScopedLogSink scoped_{log_};
};

// Every address, in one list, for comparing.
List Addresses(const Settings& s) {
  // The order here is what Under() mirrors and what the indexes given to With() count on.
  List out = s.connectivity_uris;
  out.insert(out.end(), {s.ip_lookup_url_1, s.ip_lookup_url_2, s.ip_lookup_url_3, s.remote_config_url, s.accounts_url,
                         s.store_url, s.payout_url, s.analytics_url});
  return out;
}
// With the single health address first, the indexes are 0 health, 1 to 3 the lookups, 4 config, 5
// accounts, 6 store, 7 payout and 8 analytics.
List Under(const std::string& base) {
  return {base + "/health",   base + "/ip/1",  base + "/ip/2",   base + "/ip/3",     base + "/config",
          base + "/accounts", base + "/store", base + "/payout", base + "/analytics"};
}

TEST(SettingsAddressDefaults, EveryAddressIsTheLoopbackOperatorServer) {
  EXPECT_EQ(Addresses(Settings{}), Under("http://127.0.0.1:8470"));
  EXPECT_EQ(Settings{}.ops_url, "http://127.0.0.1:8470");
  // Only the last component is compared, since the folder before it depends on where the test
  // binary sits.
  EXPECT_EQ(fs::path(Settings::Defaults().assets_dir).filename(), "assets");
}

struct AddressCase {
  const char* name;
  std::string file;  // settings file, "" for none
  std::vector<std::string> flags;
  List addresses;  // connectivity list first, then the eight others
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }
std::string AddressCaseName(const testing::TestParamInfo<AddressCase>& info) { return info.param.name; }

List With(List list, size_t index, std::string value) {
  list[index] = std::move(value);
  return list;
}
// The second list must not be empty, as its first element is erased. Two addresses put before
// Under() give 2 + 9 - 1 = 10, and an empty front gives just the other eight.
List Prepend(List front, List rest) {
  rest.erase(rest.begin());  // the base's one connectivity address
  front.insert(front.end(), rest.begin(), rest.end());
  return front;
}

const AddressCase kAddressCases[] = {
    {"FlagBaseMovesThemAll", "", {"--ops-url", "https://ops.example:9000/"}, Under("https://ops.example:9000")},
    {"FileBaseMovesThemAll",
     R"({"ops_url": "http://ops.internal.example:8470"})",
     {},
     Under("http://ops.internal.example:8470")},
    {"OneGivenInTheFileWinsOverItsBase",
     R"({"ops_url": "http://a.example", "remote_config_url": "file:///srv/config.json"})",
     {},
     With(Under("http://a.example"), 4, "file:///srv/config.json")},
    {"OneGivenInTheFileWinsOverABaseFlag",
     R"({"store_url": "https://store.example/app"})",
     {"--ops-url", "http://b.example"},
     With(Under("http://b.example"), 6, "https://store.example/app")},
    {"OneFlagWinsOverABaseInTheFile",
     R"({"ops_url": "http://a.example"})",
     {"--ip-lookup-url-2", "https://ip.example/json"},
     With(Under("http://a.example"), 2, "https://ip.example/json")},
    {"APayoutFlagWinsOverABaseInTheFile",
     R"({"ops_url": "http://a.example"})",
     {"--payout-url", "https://pay.example/requests"},
     With(Under("http://a.example"), 7, "https://pay.example/requests")},
    {"AnAnalyticsAddressInTheFileWinsOverABaseFlag",
     R"({"analytics_url": "https://events.example/in"})",
     {"--ops-url", "http://b.example"},
     With(Under("http://b.example"), 8, "https://events.example/in")},
    {"AnEmptyConnectivityList",
     "",
     {"--ops-url", "http://b.example", "--uris", ""},
     Prepend({}, Under("http://b.example"))},
    {"AConnectivityListFromTheFile",
     R"({"uris": ["http://x.example/1", "https://y.example/2"]})",
     {},
     Prepend({"http://x.example/1", "https://y.example/2"}, Under("http://127.0.0.1:8470"))},
    {"AConnectivityFlagReplacesTheFilesList",
     R"({"uris": ["http://x.example/1"]})",
     {"--uris", "http://z.example/a,http://z.example/b"},
     Prepend({"http://z.example/a", "http://z.example/b"}, Under("http://127.0.0.1:8470"))},
};

class SettingsAddressCaseTest : public SettingsAddressesTest, public testing::WithParamInterface<AddressCase> {};

TEST_P(SettingsAddressCaseTest, GivesEachAddress) {
  const AddressCase& c = GetParam();
  Settings s;
  const ParseResult r = Parse(c.file, c.flags, s);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(Addresses(s), c.addresses);
}

INSTANTIATE_TEST_SUITE_P(Addresses, SettingsAddressCaseTest, testing::ValuesIn(kAddressCases), AddressCaseName);

TEST_F(SettingsAddressesTest, AnAddressThatIsNotOneIsRefusedFromTheFileAndFromAFlag) {
  struct Case {
    std::string file;
    std::vector<std::string> flags;
    int code;
    const char* named;  // in the message
  };
  // The code tells the source apart: 2 for a bad flag, 1 for a bad file. One bad entry is enough
  // to refuse a whole list, as the first case shows.
  const Case cases[] = {
      {"", {"--uris", "http://ok.example,ftp://bad.example"}, 2, "--uris"},
      {"", {"--store-url", "http://a b.example"}, 2, "--store-url"},
      {"", {"--ops-url", "127.0.0.1:8470"}, 2, "--ops-url"},
      {"", {"--accounts-url", "http://"}, 2, "--accounts-url"},
      {R"({"uris": "http://x.example"})", {}, 1, "\"uris\""},
      {R"({"uris": [1]})", {}, 1, "\"uris\""},
      {R"({"ops_url": "localhost:8470"})", {}, 1, "\"ops_url\""},
      {R"({"remote_config_url": ""})", {}, 1, "\"remote_config_url\""},
  };
  for (const Case& c : cases) {
    // Parse() doesn't clear the file when its text is empty, so without this a flag case placed
    // after a file case would read the earlier bad file.
    fs::remove(defaults_.config_file);
    Settings s;
    const ParseResult r = Parse(c.file, c.flags, s);
    EXPECT_FALSE(r.ok) << c.named;
    EXPECT_EQ(r.exit_code, c.code) << c.named;
    EXPECT_NE(r.message.find(c.named), std::string::npos) << r.message;
  }
}

}  // namespace
}  // namespace clicker
