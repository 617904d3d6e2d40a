/*
 * Small helpers over OpenSSL for hashing, random text, encoding and comparison, with no shared
 * state of their own. Where OpenSSL reports failure they throw, so a caller never receives an
 * unfilled digest or zeros in place of random bytes.
 */
#include "ops/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "text/texts.h"

namespace clicker::ops {

Digest Sha256(std::string_view bytes) {
  Digest out{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, EVP_sha256(), nullptr) != 1 || length != out.size()) {
    throw std::runtime_error(texts::OpsNoDigest());
  }
  return out;
}

std::string RandomBytes(std::size_t count) {
  std::string out(count, '\0');
  // RAND_bytes takes an int, so `count` has to fit in one.
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    throw std::runtime_error(texts::OpsNoRandom());
  }
  return out;
}

std::string RandomAlphanumeric(std::size_t count) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  out.reserve(count);
  while (out.size() < count) {
    // Draws whole batches until enough bytes are kept and ignores the surplus. The highest byte
    // kept is 247, and 247 % 62 = 61 is the last character.
    for (unsigned char byte : RandomBytes(count)) {
      // 248 = 4 * 62: bytes above it are dropped so every character is equally likely.
      if (byte < 248 && out.size() < count) out.push_back(kAlphabet[byte % kAlphabet.size()]);
    }
  }
  return out;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::string Base64Url(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // The length without padding: 32 bytes give (128 + 2) / 3 = 43 characters.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    for (int shift : {18, 12, 6, 0}) out.push_back(kDigits[(v >> shift) & 63]);
  }
  // Leftover bytes are filled up with zero bits and get no "=": the single byte 0xFF becomes "_w".
  if (bytes.size() - i == 1) {
    uint32_t v = at(i) << 16;
    for (int shift : {18, 12}) out.push_back(kDigits[(v >> shift) & 63]);
  } else if (bytes.size() - i == 2) {
    uint32_t v = (at(i) << 16) | (at(i + 1) << 8);
    for (int shift : {18, 12, 6}) out.push_back(kDigits[(v >> shift) & 63]);
  }
  return out;
}

// Sizes come first, as the comparison reads a.size() bytes from both. CRYPTO_memcmp takes the same
// time wherever the contents differ.
bool SameBytes(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace clicker::ops
