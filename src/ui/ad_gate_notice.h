#pragma once
// The line under the top bar while no advertisement has loaded and the
// advertisement buttons wait for one.
#include "engine/component.h"

namespace clicker {

class Buff;
class GameObject;

class AdGateNotice : public Component {
 public:
  GameObject* Line = nullptr;
  Buff* AnyBuff = nullptr;  // tester mode needs no advertisement

  void Update() override;
};

}  // namespace clicker
