#pragma once
// Shows the name of the creature an animator plays (the roster choice is
// applied while the scene wakes, so the name is read when it starts), in the
// player's language: named again whenever the language changes.
#include <string>

#include "engine/component.h"

namespace clicker {

class Animator;
class Text;

class AvatarName : public Component {
 public:
  Animator* Source = nullptr;
  Text* Label = nullptr;
  void Start() override;
  void Update() override;

  // The roster's English name in the current language, or as it is while
  // the dictionary has none for it.
  static std::string Shown(const std::string& name);

 private:
  void Name();
  std::string language_;
};

}  // namespace clicker
