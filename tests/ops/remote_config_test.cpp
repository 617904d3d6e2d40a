// The operator's configuration file: what the check refuses, and what the
// served document looks like.
#include "ops/remote_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "ops/geo.h"
#include "ops_fixture.h"

namespace clicker::ops::testing {
namespace {

using nlohmann::json;

// Country rows are checked against the names the GeoIP side uses, so the tests refuse the same
// spellings as that list does.
ConfigCheck Check(const std::string& text) { return CheckConfig(text, GeoIpCountryNames()); }

TEST(RemoteConfig, ShippedExampleIsAccepted) {
  ConfigCheck check = Check(ReadText(SourceFile("ops/config.example.json")));
  ASSERT_TRUE(check.document) << check.error;
  EXPECT_GE(check.document->promo_codes, 3);
  json body = json::parse(check.document->body);
  // The file holds the codes as a real list, but the served body carries them as JSON text inside
  // a string, so they have to be parsed a second time. The pricing below is the same.
  json codes = json::parse(body["PromoCodeConfig"].get<std::string>());
  // A code without Ads counts as the empty text here.
  EXPECT_TRUE(std::any_of(codes.begin(), codes.end(), [](const json& c) { return c.value("Ads", "") == "no"; }))
      << "one code carries the waiver";
  json pricing = json::parse(body["CountryPriceConfig"].get<std::string>());
  EXPECT_EQ(pricing.back()["Country"], "Other countries");
}

// The same text checked twice must give the same tag and a changed one another, as a client's
// cached copy is judged by the tag alone.
TEST(RemoteConfig, EtagFollowsTheContent) {
  ConfigCheck a = Check(GoodConfig(1)), b = Check(GoodConfig(1)), c = Check(GoodConfig(2));
  ASSERT_TRUE(a.document && b.document && c.document);
  EXPECT_EQ(a.document->etag, b.document->etag);
  EXPECT_NE(a.document->etag, c.document->etag);
  // The quotes are part of the stored tag, the form in which HTTP writes it.
  EXPECT_EQ(a.document->etag.front(), '"');
  EXPECT_EQ(a.document->etag.back(), '"');
  EXPECT_NE(a.document->etag, EmptyConfig()->etag);
}

// Each case makes one change to a configuration that is otherwise accepted, so the refusal can be
// put down to that change.
struct BadConfig {
  const char* name;
  std::function<void(json&)> spoil;  // applied to GoodConfig()
  // Matched as a substring, so the wording around it may change, but the member's path or the
  // reason named here must stay.
  const char* error;                 // part of the refusal
};

void PrintTo(const BadConfig& c, std::ostream* os) { *os << c.name; }

class RefusedConfig : public ::testing::TestWithParam<BadConfig> {};

TEST_P(RefusedConfig, NamesWhatIsWrong) {
  // Parsed anew for each case, so one case's damage does not reach the next.
  json config = json::parse(GoodConfig());
  GetParam().spoil(config);
  ConfigCheck check = Check(config.dump());
  EXPECT_FALSE(check.document);
  EXPECT_NE(check.error.find(GetParam().error), std::string::npos) << check.error;
}

// Gives a reference into the configuration, so assigning to it or erasing from it changes what the
// case will check.
json& Code(json& c, int i) { return c["PromoCodeConfig"][i]; }
json& Row(json& c, int i) { return c["CountryPriceConfig"][i]; }

// The cases on pricing rely on the good configuration's two rows: Germany first, then the row for
// all other countries. CountryTwice and OtherCountriesNotLast insert their copy at the front, so
// the list still ends with the right row and the refusal is about the copy. NoRowForOtherCountries
// removes row 1, which leaves Germany last. The version 3,000,000,000 is a valid whole number, so
// it is the range that refuses it, not the type.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedConfig,
    ::testing::Values(
        BadConfig{"NotAnObject", [](json& c) { c = json::array(); }, "one JSON object"},
        BadConfig{"UnknownKey", [](json& c) { c["PromoCodes"] = json::array(); }, "unknown member PromoCodes"},
        BadConfig{"MissingVersion", [](json& c) { c.erase("LatestAppVersionCode"); },
                  "LatestAppVersionCode is missing"},
        BadConfig{"VersionAsText", [](json& c) { c["LatestAppVersionCode"] = "15"; },
                  "LatestAppVersionCode must be a whole number"},
        BadConfig{"VersionTooLarge", [](json& c) { c["LatestAppVersionCode"] = 3'000'000'000LL; },
                  "from 0 to 2147483647"},
        BadConfig{"CodesNotAList", [](json& c) { c["PromoCodeConfig"] = "[]"; },
                  "PromoCodeConfig must be a list of objects"},
        BadConfig{"CodeNotAnObject", [](json& c) { Code(c, 0) = 5; }, "PromoCodeConfig[0] must be an object"},
        BadConfig{"RewardAsFloat", [](json& c) { Code(c, 1)["Reward"] = 1.5; }, "PromoCodeConfig[1].Reward"},
        BadConfig{"NegativeReward", [](json& c) { Code(c, 0)["Reward"] = -1; }, "PromoCodeConfig[0].Reward"},
        BadConfig{"NameMissing", [](json& c) { Code(c, 0).erase("Name"); }, "PromoCodeConfig[0].Name is missing"},
        BadConfig{"EmptyName", [](json& c) { Code(c, 0)["Name"] = ""; }, "must not be empty"},
        BadConfig{"AdsNotText", [](json& c) { Code(c, 0)["Ads"] = false; }, "PromoCodeConfig[0].Ads must be a text"},
        BadConfig{"MisspeltField", [](json& c) { Code(c, 0)["Rewards"] = 5; }, "PromoCodeConfig[0].Rewards"},
        BadConfig{"CodeTwiceInOtherCase", [](json& c) { Code(c, 1)["Name"] = "welcome"; }, "listed twice"},
        BadConfig{"ToUsdAsText", [](json& c) { Row(c, 0)["ToUSD"] = "0.05"; }, "CountryPriceConfig[0].ToUSD"},
        BadConfig{"NegativeNeedWatch", [](json& c) { Row(c, 0)["NeedWatch"] = -3; }, "[0].NeedWatch"},
        BadConfig{"MinOverMax", [](json& c) { Row(c, 0)["Min"] = 30; }, "Min is greater than Max"},
        BadConfig{"CountryByOtherName", [](json& c) { Row(c, 0)["Country"] = "Deutschland"; },
                  "'Deutschland' is not a country name"},
        BadConfig{"CountryTwice",
                  [](json& c) { c["CountryPriceConfig"].insert(c["CountryPriceConfig"].begin(), Row(c, 0)); },
                  "'Germany' is listed twice"},
        BadConfig{"NoRowForOtherCountries", [](json& c) { c["CountryPriceConfig"].erase(1); },
                  "must end with the row for every other country"},
        BadConfig{"EmptyPricing", [](json& c) { c["CountryPriceConfig"] = json::array(); },
                  "must end with the row for every other country"},
        BadConfig{"OtherCountriesNotLast",
                  [](json& c) { c["CountryPriceConfig"].insert(c["CountryPriceConfig"].begin(), Row(c, 1)); },
                  "must come last"}),
    [](const auto& info) { return std::string(info.param.name); });

// A parsed json object holds one value per name, so a repeated member can only be made by editing
// the text.
TEST(RemoteConfig, TextThatIsNoJsonOrRepeatsAMemberIsRefused) {
  EXPECT_NE(Check("{\"PromoCodeConfig\": [").error.find("not JSON"), std::string::npos);
  std::string twice = GoodConfig();
  // Put before the last closing brace, which makes it a member of the outermost object.
  twice.insert(twice.rfind('}'), R"(, "LatestAppVersionCode": 8)");
  EXPECT_NE(Check(twice).error.find("'LatestAppVersionCode' appears twice"), std::string::npos) << Check(twice).error;
  std::string inner = GoodConfig();
  // 11 is the length of the text being replaced. Here the repeat sits inside a promo code, so the
  // check has to look into nested objects too.
  inner.replace(inner.find("\"Ads\": \"no\""), 11, R"("Ads": "no", "Ads": "")");
  EXPECT_NE(Check(inner).error.find("'Ads' appears twice"), std::string::npos) << Check(inner).error;
}

struct EtagCase {
  const char* name;
  // The If-None-Match header as the client sends it, with the quotes around each tag.
  const char* header;
  bool matches;
};

void PrintTo(const EtagCase& c, std::ostream* os) { *os << c.name; }

class IfNoneMatch : public ::testing::TestWithParam<EtagCase> {};

// The second argument is the current tag, the same for all cases.
TEST_P(IfNoneMatch, MatchesAsHttpSays) { EXPECT_EQ(EtagMatches(GetParam().header, "\"abc\""), GetParam().matches); }

// A weak tag matches its strong form, and a list matches when one of its tags does, with or
// without spaces. A tag is compared whole and with its quotes: abc without them and "ab" do not
// match. An empty header matches nothing, so the document would count as changed.
INSTANTIATE_TEST_SUITE_P(Headers, IfNoneMatch,
                         ::testing::Values(EtagCase{"Same", "\"abc\"", true}, EtagCase{"Weak", "W/\"abc\"", true},
                                           EtagCase{"InAList", "\"x\", \"abc\"", true},
                                           EtagCase{"ListWithoutSpaces", "\"x\",\"abc\"", true},
                                           EtagCase{"Star", "*", true}, EtagCase{"Other", "\"abd\"", false},
                                           EtagCase{"Unquoted", "abc", false}, EtagCase{"Prefix", "\"ab\"", false},
                                           EtagCase{"Empty", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clicker::ops::testing
