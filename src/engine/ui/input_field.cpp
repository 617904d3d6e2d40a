/*
 * Changes a field's text and notifies its listeners; new text passes through Limit, which cuts
 * whole code points off the end.
 */
#include "engine/ui/input_field.h"

#include "text/utf8.h"

namespace clicker {

std::string InputField::Limit(std::string value) const {
  if (characterLimit > 0)
    while (utf8::CountCodePoints(value) > static_cast<size_t>(characterLimit)) utf8::PopBack(value);
  return value;
}

void InputField::SetText(std::string value) {
  text_ = Limit(std::move(value));
  // Iterates over a copy, so a listener that adds or removes listeners does not upset the loop.
  auto listeners = onValueChanged;
  for (auto& l : listeners) l(text_);
}

void InputField::SetTextWithoutNotify(std::string value) { text_ = Limit(std::move(value)); }

void InputField::Append(const std::string& utf8) { SetText(text_ + utf8); }

void InputField::Backspace() {
  if (text_.empty()) return;
  std::string next = text_;
  utf8::PopBack(next);
  SetText(std::move(next));
}

void InputField::EndEdit() {
  focused = false;
  auto listeners = onEndEdit;
  for (auto& l : listeners) l(text_);
}

}  // namespace clicker
