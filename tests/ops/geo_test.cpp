// Which callers are local, and GeoIP's answers for public ones.
#include "ops/geo.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace clicker::ops {
namespace {

struct AddressCase {
  const char* name;
  const char* address;
  bool local;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class LocalAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(LocalAddress, IsToldApartFromPublic) { EXPECT_EQ(IsLocalAddress(GetParam().address), GetParam().local); }

INSTANTIATE_TEST_SUITE_P(
    Addresses, LocalAddress,
    ::testing::Values(AddressCase{"Loopback", "127.0.0.1", true}, AddressCase{"OtherLoopback", "127.8.9.10", true},
                      AddressCase{"Private10", "10.1.2.3", true}, AddressCase{"Private172Low", "172.16.0.1", true},
                      AddressCase{"Private172High", "172.31.255.254", true},
                      AddressCase{"Public172", "172.32.0.1", false}, AddressCase{"Private192", "192.168.1.20", true},
                      AddressCase{"LinkLocal", "169.254.10.1", true}, AddressCase{"CarrierNat", "100.64.3.4", true},
                      AddressCase{"PublicBeforeCarrierNat", "100.63.255.255", false},
                      AddressCase{"Public", "8.8.8.8", false}, AddressCase{"V6Loopback", "::1", true},
                      AddressCase{"V6UniqueLocal", "fd12:3456::1", true}, AddressCase{"V6LinkLocal", "fe80::1", true},
                      AddressCase{"V6Public", "2001:4860::8888", false},
                      AddressCase{"MappedPrivate", "::ffff:192.168.0.1", true},
                      AddressCase{"MappedPublic", "::ffff:8.8.8.8", false}, AddressCase{"NotAnAddress", "x", true}),
    [](const auto& info) { return std::string(info.param.name); });

class GeoIpDatabase : public ::testing::Test {
 protected:
  CountryLookup lookup{"/usr/share/GeoIP/GeoIP.dat", "/usr/share/GeoIP/GeoIPv6.dat"};
};

TEST_F(GeoIpDatabase, PublicAddressesGetGeoIpsCountryNames) {
  ASSERT_TRUE(lookup.HasV4()) << "geoip-database is in tools/packages.txt";
  EXPECT_EQ(lookup.CountryOf("8.8.8.8"), "United States");
  EXPECT_EQ(lookup.CountryOf("::ffff:8.8.8.8"), "United States");
  EXPECT_EQ(lookup.CountryOf("192.168.1.1"), "");
  if (lookup.HasV6()) {
    EXPECT_EQ(lookup.CountryOf("2001:4860:4860::8888"), "United States");
  }
}

TEST_F(GeoIpDatabase, MissingDatabaseAnswersNothing) {
  CountryLookup none("/nonexistent/GeoIP.dat", "");
  EXPECT_FALSE(none.HasV4());
  EXPECT_EQ(none.CountryOf("8.8.8.8"), "");
}

TEST(GeoIpCountryNames, AreCountriesOnly) {
  const auto& names = GeoIpCountryNames();
  EXPECT_GE(names.size(), 240u);
  for (const char* region :
       {"Europe", "Asia/Pacific Region", "Anonymous Proxy", "Satellite Provider", "Other", "N/A"}) {
    EXPECT_EQ(std::count(names.begin(), names.end(), region), 0) << region;
  }
  EXPECT_EQ(std::count(names.begin(), names.end(), "Russian Federation"), 1);
}

}  // namespace
}  // namespace clicker::ops
