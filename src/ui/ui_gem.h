#pragma once
// The gem panel's opener: the gem button plays the panel's opening or
// closing clip and ignores presses for 0.95 s; the blurred backdrop goes
// off once the panel has closed.
#include "engine/component.h"

namespace clicker {

class Animation;
class GameObject;
class Image;

class UIGem : public Component {
 public:
  Animation* PanelGem = nullptr;  // plays the opening and closing clips
  Image* PanelGemBlur = nullptr;  // the backdrop's image
  bool OpenUI = false;
  bool WaitOpenUI = false;

  // Presses are ignored this long after each one: the clip's time.
  static constexpr double kLockSeconds = 0.95;

  void Btn_OpenUIGem();
  void Help_0();
};

}  // namespace clicker
