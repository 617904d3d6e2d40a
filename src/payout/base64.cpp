/*
 * Turns bytes into padded Base64 and back, both ways from one alphabet: encoding indexes it,
 * decoding looks characters up in a table built from it at compile time. The decoder gathers four
 * sextets into a group and writes three bytes for each full one, while a padded group is held back
 * until the text has ended. Bad input ends decoding with a message in the result; bytes decoded
 * before it stay there, so ok() comes before any use of them.
 */
#include "payout/base64.h"

#include <array>

#include "text/texts.h"

namespace clicker::payout {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The marks are negative so that they cannot be mistaken for a sextet, 0 to 63.
constexpr int8_t kSpace = -2;
constexpr int8_t kPad = -3;
constexpr int8_t kBad = -1;

constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> table{};
  // The zeros of the initializer would read as 'A', so every entry is marked bad before the known
  // characters are set.
  for (auto& v : table) v = kBad;
  for (size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  for (char c : {' ', '\t', '\n', '\r', '\v', '\f'}) table[static_cast<uint8_t>(c)] = kSpace;
  table['='] = kPad;
  return table;
}
constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

// The character as a reader can find it again: 'x', or its byte value.
std::string Shown(uint8_t c) {
  // A byte from 0x80 up is only part of a UTF-8 character and could not be printed alone, so it
  // goes by value.
  if (c >= 0x20 && c < 0x7F) return texts::Base64ShownChar(std::string_view(reinterpret_cast<const char*>(&c), 1));
  return texts::Base64ShownByte(c);
}

}  // namespace

std::string Base64Encode(std::span<const uint8_t> bytes) {
  std::string out;
  // Four characters for every three bytes begun: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make 24 bits, cut into four sextets from the top: "Man" is 0x4D616E, so 19, 22,
    // 5, 46, written "TWFu".
    const uint32_t v = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const size_t left = bytes.size() - i;
  if (left > 0) {
    // Missing bytes count as zero bits: "M" alone is 0x4D0000, sextets 19 and 16, written "TQ==".
    const uint32_t v = uint32_t{bytes[i]} << 16 | (left == 2 ? uint32_t{bytes[i + 1]} << 8 : 0);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Base64Decoded Base64Decode(std::string_view text) {
  Base64Decoded result;
  result.bytes.reserve(text.size() / 4 * 3);
  uint32_t group = 0;  // the sextets of the quantum being read
  int in_group = 0;
  int pads = 0;        // '=' seen in the final quantum
  size_t symbols = 0;  // alphabet characters and pads, white space left out
  for (size_t pos = 0; pos < text.size(); ++pos) {
    const uint8_t c = static_cast<uint8_t>(text[pos]);
    const int8_t v = kDecode[c];
    if (v == kSpace) continue;
    if (v == kBad) {
      // Positions count from 1 in the text as given, white space included.
      result.error = texts::Base64BadChar(Shown(c), static_cast<int64_t>(pos + 1));
      return result;
    }
    ++symbols;
    if (v == kPad) {
      // Only the last one or two places of the last quantum may be padding.
      if (in_group < 2) {
        result.error = texts::Base64MisplacedPad(static_cast<int64_t>(pos + 1));
        return result;
      }
      ++pads;
      // A pad shifts in six zero bits, keeping the real sextets where a full group has them. The
      // group is not cleared when it fills: the end of the function reads it.
      group <<= 6;
      if (++in_group == 4) in_group = 0;
      continue;
    }
    if (pads > 0) {
      result.error = texts::Base64AfterPad(Shown(c), static_cast<int64_t>(pos + 1));
      return result;
    }
    group = group << 6 | static_cast<uint32_t>(v);
    if (++in_group == 4) {
      result.bytes.push_back(static_cast<uint8_t>(group >> 16));
      result.bytes.push_back(static_cast<uint8_t>(group >> 8));
      result.bytes.push_back(static_cast<uint8_t>(group));
      group = 0;
      in_group = 0;
    }
  }
  // Text without its padding is refused: "TWE" stops with three in the group. Empty text passes
  // and gives no bytes.
  if (in_group != 0) {
    result.error = texts::Base64BadLength(static_cast<int64_t>(symbols));
    return result;
  }
  if (pads > 0) {
    // The padded quantum: "xx==" holds one byte, "xxx=" two.
    const uint32_t last = group;
    // "TWE=" leaves 0x4D6100 in the group: the top two bytes are data, the lowest is padding.
    if (pads == 1) {
      result.bytes.push_back(static_cast<uint8_t>(last >> 16));
      result.bytes.push_back(static_cast<uint8_t>(last >> 8));
    } else {
      result.bytes.push_back(static_cast<uint8_t>(last >> 16));
    }
  }
  return result;
}

}  // namespace clicker::payout
