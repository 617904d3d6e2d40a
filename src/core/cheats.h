#pragma once
// Tester mode: while the stored TesterMode is 1, every listed level panel's
// advertisement buttons grant their buff at once, without an advertisement.
// Checked at start and every 3 s after; the flags are set on the next frame,
// and the advertisement buttons of those panels work from then on.
#include <vector>

#include "engine/component.h"

namespace clicker {

class GameObject;

class Cheats : public Component {
 public:
  std::vector<GameObject*> Enemies;  // the level panels
  bool BCheats = false;              // switch the flags on at the next frame

  void Start() override;
  void Update() override;
  void SetHack();

  static constexpr double kCheckSeconds = 3;
};

}  // namespace clicker
