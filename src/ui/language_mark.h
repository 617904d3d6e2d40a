#pragma once
// The language in use stands out among the menu's three language buttons:
// its button in `chosen`, the others in `other`.
#include <array>
#include <string>

#include "base/math.h"
#include "engine/component.h"

namespace clicker {

class Image;

class LanguageMark : public Component {
 public:
  std::array<Image*, 3> buttons{};
  std::array<std::string, 3> codes;  // the language each button picks
  Color chosen;
  Color other;
  void Update() override;
};

}  // namespace clicker
