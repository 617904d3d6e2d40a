#pragma once
// Who asked: the socket's peer, or, when the peer is a proxy the operator
// trusts (--trusted-proxy), the address that proxy forwarded in
// X-Forwarded-For. From any other peer the header is ignored, so a caller
// cannot pick its own address.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clicker::ops::http {

// An IPv4 address is kept as its IPv4-mapped IPv6 form, so one compare fits both.
struct IpAddress {
  std::array<uint8_t, 16> bytes{};
  bool v4 = false;
  std::string Text() const;  // the usual text; an IPv4-mapped one as IPv4
};

// A plain address ("203.0.113.5", "2001:db8::1"); nothing else.
std::optional<IpAddress> ParseIp(std::string_view text);

class AddressRanges {
 public:
  // "10.0.0.0/8", "2001:db8::/32", or one address. False when it is none of these.
  bool Add(std::string_view cidr);
  bool Contains(const IpAddress& address) const;
  bool Contains(std::string_view address) const;
  bool empty() const { return ranges_.empty(); }

 private:
  struct Range {
    IpAddress base;
    int prefix = 0;  // of the 128 bits
  };
  std::vector<Range> ranges_;
};

// The caller behind a trusted peer: walking X-Forwarded-For from the right,
// the first address that is not itself a trusted proxy (every proxy appends
// the address it saw, so only entries to the right of the client are ours to
// believe). All trusted: the leftmost; no entries: the peer. An entry that is
// not an address (optionally with a port, IPv6 in brackets then) gives
// nothing: the request is refused rather than pinned on the proxy, which
// would pool every such caller into one address for the rate limits.
std::optional<std::string> ForwardedCaller(const AddressRanges& trusted, std::string_view peer,
                                           std::string_view forwarded_for);

}  // namespace clicker::ops::http
