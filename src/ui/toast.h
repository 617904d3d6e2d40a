#pragma once
// A short line over the game that needs no acknowledging: it fades in, stays
// a moment and goes by itself. A new line replaces the one showing.
#include <string>

#include "engine/component.h"

namespace clicker {

class GameObject;
class Text;
class Animation;

class Toast : public Component {
 public:
  GameObject* Pane = nullptr;  // active while a line shows
  Text* Line = nullptr;
  Animation* Fade = nullptr;  // its default clip fades in, holds and fades out

  void Show(const std::string& text);
  void Hide();

  static constexpr double kSeconds = 2.6;
};

}  // namespace clicker
