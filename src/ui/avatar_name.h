#pragma once
// Shows the name of the creature an animator plays (the roster choice is
// applied while the scene wakes, so the name is read when it starts).
#include "engine/component.h"

namespace clicker {

class Animator;
class Text;

class AvatarName : public Component {
 public:
  Animator* Source = nullptr;
  Text* Label = nullptr;
  void Start() override;
};

}  // namespace clicker
