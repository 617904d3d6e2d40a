#pragma once
// A coloured rectangle or sprite.
#include <string>

#include "platform/component.h"
#include "platform/math.h"

namespace clicker {

// A picture the front end knows how to draw: a named shape or an art set
// ("coin", "panel", "creature") with a variant (which creature, which frame).
struct Sprite {
  std::string name;
  int variant = 0;
  bool operator==(const Sprite&) const = default;
};

class Image : public CopyableComponent<Image> {
 public:
  Color color{1, 1, 1, 1};
  Sprite sprite;  // empty name = plain colour
  float cornerRadius = 0;
  bool raycastTarget = true;  // blocks clicks to what lies below
};

}  // namespace clicker
