#pragma once
// Base64 of RFC 4648: the standard alphabet, '=' padding, no line breaks.
// Decoding skips white space (reports arrive wrapped or pasted) and refuses
// anything else, saying where.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace clicker::payout {

std::string Base64Encode(std::span<const uint8_t> bytes);

struct Base64Decoded {
  std::vector<uint8_t> bytes;
  std::string error;  // empty when the text was Base64
  bool ok() const { return error.empty(); }
};

Base64Decoded Base64Decode(std::string_view text);

}  // namespace clicker::payout
