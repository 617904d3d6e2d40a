#pragma once
// The decoder screen's logic: encoded reports pasted into its input field
// are deciphered into readable reports, one at a time or a whole list
// closed by the end marker. It shows nothing itself: the screen that hosts
// it draws `Texts`.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"

namespace clicker {

class InputField;

class PayEnter : public Component {
 public:
  // The cipher, as the sender has it: RC4 under the password's bytes.
  static std::vector<uint8_t> Encrypt(std::span<const uint8_t> pwd, std::span<const uint8_t> data);
  static std::vector<uint8_t> Decrypt(std::span<const uint8_t> pwd, std::span<const uint8_t> data);

  // The report password; the key bytes are its characters.
  explicit PayEnter(std::string_view password = {});

  InputField* EnterText = nullptr;
  std::vector<std::string> Texts;     // the decoded reports, oldest first
  std::vector<uint8_t> encodedWinSD;  // the enciphered bytes of the latest report
  std::string encodedWin;             // the latest report
  std::string FindText;               // LoadText's working buffer

  // Decodes the whole input as one report and empties the input.
  void Btn_Decrpt();
  // Takes up to 20 reports closed by the end marker off the front of the
  // input, then decodes what is left as one report.
  void LoadText();
  void clear();

  static constexpr int kMarkedPasses = 20;
  // A marker counts only once the buffer holds at least this many characters.
  static constexpr size_t kMinMarkedLength = 11;

 private:
  // Deciphers one report into Texts; false (logged) when it is not Base64.
  bool DecodeInto(std::string_view base64);
  // One pass of LoadText: false when a report found was not Base64.
  bool Pass(bool& found);

  std::vector<uint8_t> key;
};

}  // namespace clicker
