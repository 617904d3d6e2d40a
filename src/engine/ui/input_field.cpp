#include "engine/ui/input_field.h"

namespace clicker {

namespace {
size_t CodePoints(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}
// Drops the last whole code point.
void PopCodePoint(std::string& s) {
  while (!s.empty()) {
    unsigned char c = static_cast<unsigned char>(s.back());
    s.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}
}  // namespace

std::string InputField::Limit(std::string value) const {
  if (characterLimit > 0)
    while (CodePoints(value) > static_cast<size_t>(characterLimit)) PopCodePoint(value);
  return value;
}

void InputField::SetText(std::string value) {
  text_ = Limit(std::move(value));
  auto listeners = onValueChanged;
  for (auto& l : listeners) l(text_);
}

void InputField::SetTextWithoutNotify(std::string value) { text_ = Limit(std::move(value)); }

void InputField::Append(const std::string& utf8) { SetText(text_ + utf8); }

void InputField::Backspace() {
  if (text_.empty()) return;
  std::string next = text_;
  PopCodePoint(next);
  SetText(std::move(next));
}

void InputField::EndEdit() {
  focused = false;
  auto listeners = onEndEdit;
  for (auto& l : listeners) l(text_);
}

}  // namespace clicker
