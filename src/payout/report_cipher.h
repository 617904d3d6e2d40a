#pragma once
// The report's wire format: the report text in ASCII, enciphered with RC4
// under the shared report password, written in Base64. The game sends it,
// the decoder screen, clicker-decode and clicker-ops read it back.
//
// RC4 under a password every copy of the game carries hides a report from
// casual eyes; it is not security.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace clicker::payout {

// RC4 (ARCFOUR): the standard key schedule over the key taken cyclically,
// then data XOR keystream, from the first keystream byte on. Deciphering is
// the same call. The key must not be empty (std::invalid_argument).
std::vector<uint8_t> Rc4(std::span<const uint8_t> key, std::span<const uint8_t> data);
void Rc4InPlace(std::span<const uint8_t> key, std::span<uint8_t> data);

// UTF-8 text to ASCII bytes: every character outside ASCII (and every byte
// that is not UTF-8) becomes one '?'.
std::vector<uint8_t> ToAscii(std::string_view utf8);
// Bytes read as ASCII: every byte above 0x7F becomes '?'.
std::string FromAscii(std::span<const uint8_t> bytes);

// The report, enciphered (the bytes the sender keeps) and in Base64 (what it posts).
std::vector<uint8_t> EncipherReport(std::string_view text, std::string_view password);
std::string EncryptReport(std::string_view text, std::string_view password);

struct DecryptedReport {
  std::string text;                 // the report, ASCII
  std::vector<uint8_t> enciphered;  // the Base64-decoded bytes
  // Deciphered bytes above 0x7F (each shown as '?'). The sender enciphers
  // ASCII only, so these come from another password or a damaged report.
  size_t non_ascii = 0;
  std::string error;  // empty when the text was Base64
  bool ok() const { return error.empty(); }
};
// A wrong password is not detected: it gives a report of garbage.
DecryptedReport DecryptReport(std::string_view base64, std::string_view password);

// Closes each report in a list of several. None of its characters is in
// the Base64 alphabet or white space, so it cannot occur inside a report.
const std::string& ReportEndMarker();

}  // namespace clicker::payout
