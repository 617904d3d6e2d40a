#pragma once
// The country of a caller's address, from Debian's GeoIP country databases.
#include <string>
#include <string_view>
#include <vector>

typedef struct GeoIPTag GeoIP;

namespace clicker::ops {

// Loopback, private, link-local, shared (carrier NAT), unique-local and
// unspecified addresses: GeoIP knows nothing of them. Text that is no
// address counts as local too, so it never reaches GeoIP.
bool IsLocalAddress(std::string_view address);

// Every name GeoIP answers for a country, in GeoIP's order, without its
// region and proxy entries ("Europe", "Anonymous Proxy", ...).
const std::vector<std::string>& GeoIpCountryNames();

class CountryLookup {
 public:
  // Either path may name a missing file; lookups in that family then answer "".
  CountryLookup(const std::string& v4_database, const std::string& v6_database);
  ~CountryLookup();
  CountryLookup(const CountryLookup&) = delete;
  CountryLookup& operator=(const CountryLookup&) = delete;

  bool HasV4() const { return v4_ != nullptr; }
  bool HasV6() const { return v6_ != nullptr; }

  // GeoIP's country name for a public address; "" when it has none or the
  // entry is a region rather than a country. Safe from any thread.
  std::string CountryOf(std::string_view address) const;

 private:
  GeoIP* v4_ = nullptr;
  GeoIP* v6_ = nullptr;
};

}  // namespace clicker::ops
