#pragma once
// Initialises the game services and signs in anonymously, once per run, as
// soon as it is created. Nothing waits for it.
#include "platform/component.h"
#include "platform/engine_static.h"
#include "platform/routine.h"

namespace clicker {

class GameServices : public Component {
 public:
  static inline EngineStatic<GameServices*> Instance;

  void Awake() override;
  void OnDestroy() override;

  Routine SignInAnonymously();
};

}  // namespace clicker
