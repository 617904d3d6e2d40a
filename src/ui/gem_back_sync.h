#pragma once
// Esc closes the gem panel only while it is open: the panel stays active
// when closed (its clip shrinks it away), so its back entry follows OpenUI.
#include "engine/component.h"

namespace clicker {

class CloseOnBack;
class UIGem;

class GemBackSync : public Component {
 public:
  UIGem* gem = nullptr;
  CloseOnBack* back = nullptr;
  void Update() override;
};

}  // namespace clicker
