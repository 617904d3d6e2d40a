/*
 * Holds a label's string and look as plain public fields: white, centred and not bold until set
 * otherwise.
 */
#pragma once
// A text label.
#include <string>

#include "base/math.h"
#include "engine/component.h"

namespace clicker {

enum class TextAlign { Left, Center, Right };

class Text : public CopyableComponent<Text> {
 public:
  std::string text;
  Color color{1, 1, 1, 1};
  float fontSize = 40;  // reference pixels
  TextAlign align = TextAlign::Center;
  bool bold = false;
};

}  // namespace clicker
