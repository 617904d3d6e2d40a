/*
 * Parses addresses and CIDR ranges and uses them to find the caller behind a chain of proxies.
 * Text becomes a 16-byte address, ranges are matched on its leading bits, and the walk over the
 * forwarded list stops at the first address outside the trusted ranges. ForwardedCaller does not
 * check the peer itself, so it may be called only once the peer is known to be trusted.
 */
#include "ops/http/caller.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace clicker::ops::http {
namespace {

constexpr std::array<uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsPort(std::string_view text) {
  int port = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // The number must use up the whole text, so "80x" is no port.
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && port >= 0 && port <= 65535;
}

// One X-Forwarded-For entry: an address, "v4:port", "[v6]" or "[v6]:port".
std::optional<IpAddress> ParseEntry(std::string_view entry) {
  if (entry.starts_with('[')) {
    const std::size_t close = entry.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view rest = entry.substr(close + 1);
    if (!rest.empty() && !(rest.front() == ':' && IsPort(rest.substr(1)))) return std::nullopt;
    std::optional<IpAddress> address = ParseIp(entry.substr(1, close - 1));
    if (!address || address->v4) return std::nullopt;
    return address;
  }
  const std::size_t colon = entry.find(':');
  // Exactly one colon means "v4:port", as IPv6 text has at least two.
  if (colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos) {
    std::optional<IpAddress> address = ParseIp(entry.substr(0, colon));
    if (!address || !address->v4 || !IsPort(entry.substr(colon + 1))) return std::nullopt;
    return address;
  }
  return ParseIp(entry);
}

}  // namespace

std::string IpAddress::Text() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (v4) {
    inet_ntop(AF_INET, bytes.data() + 12, text, sizeof text);
  } else {
    inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
  }
  return text;
}

std::optional<IpAddress> ParseIp(std::string_view text) {
  // The strict limit keeps a zero byte at the end of `copy`; inet_pton needs terminated text,
  // which a string_view does not promise.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  char copy[INET6_ADDRSTRLEN] = {};
  std::memcpy(copy, text.data(), text.size());
  IpAddress address;
  if (inet_pton(AF_INET, copy, address.bytes.data() + 12) == 1) {
    std::memcpy(address.bytes.data(), kMappedPrefix.data(), kMappedPrefix.size());
    address.v4 = true;
    return address;
  }
  if (inet_pton(AF_INET6, copy, address.bytes.data()) == 1) {
    address.v4 = std::memcmp(address.bytes.data(), kMappedPrefix.data(), kMappedPrefix.size()) == 0;
    return address;
  }
  return std::nullopt;
}

bool AddressRanges::Add(std::string_view cidr) {
  const std::size_t slash = cidr.find('/');
  std::optional<IpAddress> base = ParseIp(cidr.substr(0, slash));
  if (!base) return false;
  int prefix = base->v4 ? 32 : 128;
  if (slash != std::string_view::npos) {
    const std::string_view bits = cidr.substr(slash + 1);
    auto [end, ec] = std::from_chars(bits.data(), bits.data() + bits.size(), prefix);
    if (bits.empty() || ec != std::errc() || end != bits.data() + bits.size() || prefix < 0 ||
        prefix > (base->v4 ? 32 : 128)) {
      return false;
    }
  }
  if (base->v4) prefix += 96;
  ranges_.push_back({*base, prefix});
  return true;
}

bool AddressRanges::Contains(const IpAddress& address) const {
  for (const Range& range : ranges_) {
    const int whole = range.prefix / 8, rest = range.prefix % 8;
    if (std::memcmp(address.bytes.data(), range.base.bytes.data(), static_cast<std::size_t>(whole)) != 0) continue;
    if (rest != 0) {
      const auto mask = static_cast<uint8_t>(0xff << (8 - rest));
      if ((address.bytes[whole] & mask) != (range.base.bytes[whole] & mask)) continue;
    }
    return true;
  }
  return false;
}

bool AddressRanges::Contains(std::string_view address) const {
  if (ranges_.empty()) return false;
  std::optional<IpAddress> parsed = ParseIp(address);
  return parsed && Contains(*parsed);
}

std::optional<std::string> ForwardedCaller(const AddressRanges& trusted, std::string_view peer,
                                           std::string_view forwarded_for) {
  std::optional<IpAddress> leftmost;
  std::string_view rest = forwarded_for;
  while (!rest.empty()) {
    const std::size_t comma = rest.rfind(',');
    const std::string_view entry = Trimmed(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
    if (entry.empty()) continue;  // an empty list element counts for nothing
    std::optional<IpAddress> address = ParseEntry(entry);
    if (!address) return std::nullopt;
    if (!trusted.Contains(*address)) return address->Text();
    leftmost = address;
  }
  return leftmost ? leftmost->Text() : std::string(peer);
}

}  // namespace clicker::ops::http
