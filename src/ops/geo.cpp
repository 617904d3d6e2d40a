/*
 * Turns a caller's address into a country name through up to two GeoIP databases held in memory,
 * one per address family. An address is first sorted into local or public; only a public one goes
 * on to a database, and an IPv4-mapped IPv6 address goes to the IPv4 one. The id found there
 * passes the same filter that builds the list of country names, so a lookup answers a name from
 * that list or "". The constructor opens both handles, const lookups read them, and the destructor
 * frees them.
 */
#include "ops/geo.h"

#include <GeoIP.h>
#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace clicker::ops {
namespace {

// GeoIP's entries that name a region, a proxy or nothing rather than a country.
bool IsCountryCode(std::string_view code) {
  static constexpr std::array<std::string_view, 6> kNotCountries = {"--", "AP", "EU", "A1", "A2", "O1"};
  for (std::string_view not_country : kNotCountries) {
    if (code == not_country) return false;
  }
  return code.size() == 2;
}

// Id 0 is GeoIP's answer for an address it does not know, so the range starts at 1; anything
// outside it gives "".
std::string NameOfId(int id) {
  if (id <= 0 || id >= static_cast<int>(GeoIP_num_countries())) return {};
  const char* code = GeoIP_code_by_id(id);
  const char* name = GeoIP_name_by_id(id);
  if (!code || !name || !IsCountryCode(code)) return {};
  return name;
}

bool IsLocalV4(uint32_t a) {  // host byte order
  auto in = [a](uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
  return in(0x00000000, 8) ||   // this network
         in(0x7F000000, 8) ||   // loopback
         in(0x0A000000, 8) ||   // private
         in(0xAC100000, 12) ||  // private
         in(0xC0A80000, 16) ||  // private
         in(0xA9FE0000, 16) ||  // link-local
         in(0x64400000, 10);    // shared address space (carrier NAT)
}

// The IPv4 address inside an IPv4-mapped IPv6 one (::ffff:a.b.c.d).
bool MappedV4(const in6_addr& a, uint32_t& v4) {
  static constexpr unsigned char kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(a.s6_addr, kPrefix, sizeof kPrefix) != 0) return false;
  // Each byte is widened first: as a plain int, a byte of 128 or more shifted by 24 would not fit.
  v4 = (uint32_t{a.s6_addr[12]} << 24) | (uint32_t{a.s6_addr[13]} << 16) | (uint32_t{a.s6_addr[14]} << 8) |
       a.s6_addr[15];
  return true;
}

GeoIP* Open(const std::string& path) {
  // A null handle stands for "no database"; LookUp answers "" for it.
  if (path.empty() || !std::filesystem::is_regular_file(path)) return nullptr;
  // Read into memory once: lookups then touch no file and no shared state.
  return GeoIP_open(path.c_str(), GEOIP_MEMORY_CACHE | GEOIP_SILENCE);
}

std::string LookUp(GeoIP* db, const char* address, bool v6) {
  if (!db) return {};
  GeoIPLookup gl{};  // the per-call state that makes lookups thread-safe
  int id = v6 ? GeoIP_id_by_addr_v6_gl(db, address, &gl) : GeoIP_id_by_addr_gl(db, address, &gl);
  return NameOfId(id);
}

}  // namespace

bool IsLocalAddress(std::string_view address) {
  std::string text(address);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return IsLocalV4(ntohl(v4.s_addr));
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return true;
  uint32_t mapped = 0;
  if (MappedV4(v6, mapped)) return IsLocalV4(mapped);
  const unsigned char* b = v6.s6_addr;
  return IN6_IS_ADDR_UNSPECIFIED(&v6) || IN6_IS_ADDR_LOOPBACK(&v6) || (b[0] & 0xFE) == 0xFC ||  // unique local fc00::/7
         (b[0] == 0xFE && (b[1] & 0xC0) == 0x80);                                               // link-local fe80::/10
}

const std::vector<std::string>& GeoIpCountryNames() {
  // Built on the first call, once even when threads race for it.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (int id = 1; id < static_cast<int>(GeoIP_num_countries()); ++id) {
      std::string name = NameOfId(id);
      if (!name.empty()) out.push_back(std::move(name));
    }
    return out;
  }();
  return names;
}

CountryLookup::CountryLookup(const std::string& v4_database, const std::string& v6_database)
    : v4_(Open(v4_database)), v6_(Open(v6_database)) {}

CountryLookup::~CountryLookup() {
  if (v4_) GeoIP_delete(v4_);
  if (v6_) GeoIP_delete(v6_);
}

std::string CountryLookup::CountryOf(std::string_view address) const {
  if (IsLocalAddress(address)) return {};
  std::string text(address);
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    uint32_t mapped = 0;
    if (!MappedV4(v6, mapped)) return LookUp(v6_, text.c_str(), true);
    // The IPv4 database is asked with dotted text, so the mapped address is written out again in
    // network order.
    in_addr v4{htonl(mapped)};
    char buffer[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &v4, buffer, sizeof buffer);
    return LookUp(v4_, buffer, false);
  }
  // Only IPv4 text gets here: IsLocalAddress has already turned away text that is no address.
  return LookUp(v4_, text.c_str(), false);
}

}  // namespace clicker::ops
