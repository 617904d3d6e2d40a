/*
 * Turns report text into the string that is posted, and back. Sending runs ToAscii, then
 * Rc4InPlace over the same buffer, then Base64Encode; DecryptReport takes the steps in reverse and
 * returns an empty password or bad Base64 as its error text. No cipher state outlives a call, so
 * the keystream restarts from the password for each report.
 */
#include "payout/report_cipher.h"

#include <array>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "payout/base64.h"
#include "text/texts.h"
#include "text/utf8.h"

namespace clicker::payout {

namespace {

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

void Rc4InPlace(std::span<const uint8_t> key, std::span<uint8_t> data) {
  // Must come before the key schedule, where i % key.size() would divide by zero.
  if (key.empty()) throw std::invalid_argument(texts::CipherEmptyKey());
  std::array<uint8_t, 256> s;
  std::iota(s.begin(), s.end(), uint8_t{0});
  uint8_t j = 0;
  for (size_t i = 0; i < 256; ++i) {
    // The narrowing to uint8_t is the cipher's modulo 256: a sum of 300 becomes 44.
    j = static_cast<uint8_t>(j + s[i] + key[i % key.size()]);
    std::swap(s[i], s[j]);
  }
  uint8_t i = 0;
  j = 0;
  for (uint8_t& byte : data) {
    // Stepped before use, so the first data byte works with s[1]; after 255 it wraps to 0.
    ++i;
    j = static_cast<uint8_t>(j + s[i]);
    std::swap(s[i], s[j]);
    byte ^= s[static_cast<uint8_t>(s[i] + s[j])];
  }
}

std::vector<uint8_t> Rc4(std::span<const uint8_t> key, std::span<const uint8_t> data) {
  std::vector<uint8_t> out(data.begin(), data.end());
  Rc4InPlace(key, out);
  return out;
}

std::vector<uint8_t> ToAscii(std::string_view utf8) {
  std::vector<uint8_t> out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t c = static_cast<uint8_t>(utf8[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    out.push_back('?');
    const auto one = utf8::DecodeAt(utf8, i);
    // Skips the whole character, so a two-byte letter gives one '?'; an undecodable byte moves on
    // by 1.
    i += one ? one->length : 1;
  }
  return out;
}

std::string FromAscii(std::span<const uint8_t> bytes) {
  std::string out(bytes.size(), '?');
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] < 0x80) out[i] = static_cast<char>(bytes[i]);
  return out;
}

std::vector<uint8_t> EncipherReport(std::string_view text, std::string_view password) {
  std::vector<uint8_t> bytes = ToAscii(text);
  Rc4InPlace(Bytes(password), bytes);
  return bytes;
}

std::string EncryptReport(std::string_view text, std::string_view password) {
  return Base64Encode(EncipherReport(text, password));
}

DecryptedReport DecryptReport(std::string_view base64, std::string_view password) {
  DecryptedReport report;
  if (password.empty()) {
    report.error = texts::CipherEmptyKey();
    return report;
  }
  Base64Decoded decoded = Base64Decode(base64);
  if (!decoded.ok()) {
    report.error = std::move(decoded.error);
    return report;
  }
  report.enciphered = std::move(decoded.bytes);
  // Deciphers into a copy, because report.enciphered is returned still enciphered.
  const std::vector<uint8_t> plain = Rc4(Bytes(password), report.enciphered);
  for (uint8_t byte : plain) report.non_ascii += byte > 0x7F ? 1 : 0;
  report.text = FromAscii(plain);
  return report;
}

const std::string& ReportEndMarker() { return texts::ReportEndMarker(); }

}  // namespace clicker::payout
