#include "payout/pay_enter.h"

#include "base/log.h"
#include "engine/ui/input_field.h"
#include "payout/report_cipher.h"
#include "text/texts.h"
#include "text/utf8.h"

namespace clicker {

std::vector<uint8_t> PayEnter::Encrypt(std::span<const uint8_t> pwd, std::span<const uint8_t> data) {
  return payout::Rc4(pwd, data);
}

std::vector<uint8_t> PayEnter::Decrypt(std::span<const uint8_t> pwd, std::span<const uint8_t> data) {
  return Encrypt(pwd, data);
}

PayEnter::PayEnter(std::string_view password) : key(payout::ToAscii(password)) {}

bool PayEnter::DecodeInto(std::string_view base64) {
  const std::string password(key.begin(), key.end());
  payout::DecryptedReport report = payout::DecryptReport(base64, password);
  if (!report.ok()) {
    Log::Error(texts::DecoderNotBase64(report.error));
    return false;
  }
  encodedWinSD = std::move(report.enciphered);
  encodedWin = std::move(report.text);
  Texts.push_back(encodedWin);
  return true;
}

void PayEnter::Btn_Decrpt() {
  const std::string input = EnterText ? EnterText->text() : std::string();
  if (!DecodeInto(input)) return;
  if (EnterText) EnterText->SetText({});
  FindText.clear();
}

bool PayEnter::Pass(bool& found) {
  found = false;
  FindText.clear();
  const std::string input = EnterText ? EnterText->text() : std::string();
  const std::string& marker = payout::ReportEndMarker();
  size_t characters = 0;
  for (size_t k = 0; k < input.size(); ++k) {
    FindText += input[k];
    if (!utf8::IsContinuation(input[k])) ++characters;
    // A character is whole once the next byte does not continue it.
    if (k + 1 < input.size() && utf8::IsContinuation(input[k + 1])) continue;
    if (characters < kMinMarkedLength || !FindText.ends_with(marker)) continue;
    FindText.resize(FindText.size() - marker.size());
    if (!DecodeInto(FindText)) return false;
    // The report and its marker go: the marker is not Base64, so the next
    // span must not start with it.
    if (EnterText) EnterText->SetText(input.substr(k + 1));
    FindText.clear();
    found = true;
    return true;
  }
  return true;
}

void PayEnter::LoadText() {
  for (int pass = 0; pass < kMarkedPasses; ++pass) {
    bool found = false;
    if (!Pass(found)) return;
    if (!found) break;  // the input holds no marker: the later passes find none either
  }
  Btn_Decrpt();
}

void PayEnter::clear() {
  Texts.clear();
  encodedWin.clear();
}

}  // namespace clicker
