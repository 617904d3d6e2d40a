#pragma once
// A text input field, one line unless told otherwise.
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"

namespace clicker {

enum class InputContent { Standard, Email, Integer, Password };

class InputField : public CopyableComponent<InputField> {
 public:
  std::string placeholder;
  int characterLimit = 0;  // 0 = none, counted in code points
  InputContent content = InputContent::Standard;
  bool focused = false;
  // A box for pasting more than a line: its text starts at the top-left
  // corner, where typing begins, instead of the middle.
  bool multiLine = false;

  const std::string& text() const { return text_; }
  // Typed or pasted text; notifies listeners.
  void SetText(std::string value);
  void SetTextWithoutNotify(std::string value);
  // Keyboard editing used by the front end.
  void Append(const std::string& utf8);
  void Backspace();
  void EndEdit();

  std::vector<std::function<void(const std::string&)>> onValueChanged;
  std::vector<std::function<void(const std::string&)>> onEndEdit;

 private:
  std::string Limit(std::string value) const;
  std::string text_;
};

}  // namespace clicker
