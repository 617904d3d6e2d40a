#pragma once
// A dropdown list of text options.
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"

namespace clicker {

class Dropdown : public CopyableComponent<Dropdown> {
 public:
  std::vector<std::string> options;
  bool expanded = false;

  int value() const { return value_; }
  // Selecting notifies listeners when the value changes; out of range is ignored.
  void SetValue(int index) {
    if (index < 0 || index >= static_cast<int>(options.size()) || index == value_) return;
    value_ = index;
    auto listeners = onValueChanged;
    for (auto& l : listeners) l(value_);
  }
  void SetValueWithoutNotify(int index) {
    if (index >= 0 && index < static_cast<int>(options.size())) value_ = index;
  }
  std::vector<std::function<void(int)>> onValueChanged;

 private:
  int value_ = 0;
};

}  // namespace clicker
