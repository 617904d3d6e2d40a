#pragma once
// Sets the engine's target frame rate when it starts.
#include "engine/component.h"
#include "engine/engine.h"

namespace Orvanel::Core {

class SetFps : public clicker::Component {
 public:
  int fps = 60;
  void Start() override { engine().SetTargetFrameRate(fps); }
};

}  // namespace Orvanel::Core
