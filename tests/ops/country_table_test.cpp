// assets/countries.json, the country table of the IP lookup.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "ops/geo.h"
#include "ops_fixture.h"

namespace clicker::ops::testing {
namespace {

using nlohmann::json;

const json& Table() {
  static const json table = json::parse(ReadText(SourceFile("assets/countries.json")));
  return table;
}

struct Row {
  const char* country;
  const char* code;
  const char* currency;
  const char* currency_code;
};

void PrintTo(const Row& c, std::ostream* os) { *os << c.code; }

class CountryTableRow : public ::testing::TestWithParam<Row> {};

TEST_P(CountryTableRow, IsThere) {
  const Row& want = GetParam();
  const json expected = {{"Country", want.country},
                         {"CountryCode", want.code},
                         {"Currency", want.currency},
                         {"CurrencyCode", want.currency_code}};
  EXPECT_EQ(std::count(Table().begin(), Table().end(), expected), 1) << expected.dump();
}

// Names as GeoIP spells them, which differ from ISO's in places.
INSTANTIATE_TEST_SUITE_P(
    Known, CountryTableRow,
    ::testing::Values(Row{"United States", "US", "US Dollar", "USD"}, Row{"Germany", "DE", "Euro", "EUR"},
                      Row{"Russian Federation", "RU", "Russian Ruble", "RUB"},
                      Row{"Korea, Republic of", "KR", "Won", "KRW"},
                      Row{"Cote D'Ivoire", "CI", "CFA Franc BCEAO", "XOF"}, Row{"Vietnam", "VN", "Dong", "VND"},
                      Row{"United Kingdom", "GB", "Pound Sterling", "GBP"}, Row{"Antarctica", "AQ", "", ""}),
    [](const auto& info) {
      std::string name = info.param.code;
      return name;
    });

TEST(CountryTable, HasOneCompleteRowForEveryGeoIpCountry) {
  std::map<std::string, int> rows;
  for (const json& row : Table()) {
    ASSERT_EQ(row.size(), 4u) << row.dump();
    for (const char* field : {"Country", "CountryCode", "Currency", "CurrencyCode"}) {
      ASSERT_TRUE(row[field].is_string()) << row.dump();
    }
    ++rows[row["Country"].get<std::string>()];
    EXPECT_EQ(row["CountryCode"].get<std::string>().size(), 2u) << row.dump();
    // Only Antarctica has no currency of its own.
    if (row["Country"] != "Antarctica") {
      EXPECT_EQ(row["CurrencyCode"].get<std::string>().size(), 3u) << row.dump();
    }
  }
  for (const std::string& name : GeoIpCountryNames()) EXPECT_EQ(rows[name], 1) << name;
  EXPECT_EQ(rows.size(), GeoIpCountryNames().size());
}

}  // namespace
}  // namespace clicker::ops::testing
