#pragma once
// The settings of one scene change behind a colour fade, kept on the
// connectivity gate's object; the gate reads them when it leaves the start
// scene.
#include <string>

#include "base/math.h"
#include "engine/component.h"

namespace clicker {

class SceneTransition : public Component {
 public:
  SceneTransition();

  std::string scene;        // the scene to load
  float duration = 1.0f;    // seconds: half to cover the screen, half to uncover it
  Color color{0, 0, 0, 1};  // of the overlay

  // For a button: fades to `scene`.
  void PerformTransition();
};

}  // namespace clicker
