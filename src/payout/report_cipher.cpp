#include "payout/report_cipher.h"

#include <array>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "payout/base64.h"
#include "text/texts.h"

namespace clicker::payout {

namespace {

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The length of the UTF-8 sequence starting at `i`, or 0 when it is not one
// (a stray continuation byte, a bad lead, a cut or overlong sequence, a
// surrogate, beyond U+10FFFF).
size_t Utf8Length(std::string_view s, size_t i) {
  const auto at = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t lead = at(i);
  size_t n = 0;
  uint32_t min = 0;
  uint32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, min = 0x80, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, min = 0x800, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, min = 0x10000, cp = lead & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((at(i + k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (at(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

void Rc4InPlace(std::span<const uint8_t> key, std::span<uint8_t> data) {
  if (key.empty()) throw std::invalid_argument(texts::CipherEmptyKey());
  std::array<uint8_t, 256> s;
  std::iota(s.begin(), s.end(), uint8_t{0});
  uint8_t j = 0;
  for (size_t i = 0; i < 256; ++i) {
    j = static_cast<uint8_t>(j + s[i] + key[i % key.size()]);
    std::swap(s[i], s[j]);
  }
  uint8_t i = 0;
  j = 0;
  for (uint8_t& byte : data) {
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
    const size_t n = Utf8Length(utf8, i);
    i += n == 0 ? 1 : n;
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
  const std::vector<uint8_t> plain = Rc4(Bytes(password), report.enciphered);
  for (uint8_t byte : plain) report.non_ascii += byte > 0x7F ? 1 : 0;
  report.text = FromAscii(plain);
  return report;
}

const std::string& ReportEndMarker() { return texts::ReportEndMarker(); }

}  // namespace clicker::payout
