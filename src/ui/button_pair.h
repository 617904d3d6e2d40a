#pragma once
// Two buttons on one row: side by side while both show, the one that shows
// alone in the middle (the gem panel's promo-code button before the player
// qualifies for the payout details beside it).
#include "engine/component.h"

namespace clicker {

class GameObject;

class ButtonPair : public Component {
 public:
  GameObject* left = nullptr;
  GameObject* right = nullptr;
  float apart = 0;  // each one's distance from the middle while both show

  void Update() override;
};

}  // namespace clicker
