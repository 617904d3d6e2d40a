#pragma once
// Numbers and durations as the player reads them in the current language:
// digits grouped (225,000 or 225 000), compact forms where a label is short
// of room (1.2M), waits in hours and minutes. The separators and units come
// from the dictionary (its number.* and time.* keys); without a dictionary
// the English forms stand in, so a scene that never loaded one still reads.
#include <cstdint>
#include <string>

#include "engine/component.h"

namespace clicker::numbers {

struct NumberStyle {
  std::string group = ",";    // between groups of three digits
  std::string decimal = ".";  // before the one decimal of a compact form
  std::string thousand = "{0}K", million = "{0}M", billion = "{0}B";
  std::string days = "{0} d {1} h", hours = "{0} h {1} min", minutes = "{0} min {1} s", seconds = "{0} s";
};

// The style of the current language, read once per language.
const NumberStyle& Current();
// The style a language's dictionary column gives (English when not loaded).
NumberStyle StyleOf(const std::string& language);

// 2147483647 -> "2,147,483,647".
std::string Grouped(int64_t value, const NumberStyle& style = Current());
// Below 10,000 grouped as it is; above, three significant digits at most,
// cut rather than rounded (999,999 is "999K", never "1000K").
std::string Compact(int64_t value, const NumberStyle& style = Current());
// Grouped while it has at most `digits` digits, else compact.
std::string Fitted(int64_t value, int digits, const NumberStyle& style = Current());
// A decimal in its shortest form with the language's decimal mark ("1.965").
std::string Decimal(double value, const NumberStyle& style = Current());
// Whole seconds in the two largest units: "11 h 40 min", "3 min 5 s", "9 s".
std::string Duration(int64_t seconds, const NumberStyle& style = Current());

}  // namespace clicker::numbers

namespace clicker {

class Text;

// A label that shows a fixed number grouped as the current language writes
// it, written again when the language changes.
class NumberLabel : public Component {
 public:
  Text* Label = nullptr;
  int64_t Value = 0;

  void Update() override;

 private:
  std::string language_;
  bool shown_ = false;
};

}  // namespace clicker
