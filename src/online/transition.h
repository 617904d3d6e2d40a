#pragma once
// A full-screen colour fade around a scene load: the overlay covers the
// screen over the first half of `duration`, the scene loads, and the overlay
// uncovers the new scene over the second half. The overlay sits on a canvas
// of its own that survives the load and is drawn over everything.
#include <string>

#include "base/math.h"
#include "engine/component.h"
#include "engine/engine_static.h"
#include "engine/routine.h"

namespace clicker {

class Engine;
class GameObject;

class Transition : public Component {
 public:
  // The fade canvas; each new Transition makes its own.
  static inline EngineStatic<GameObject*> canvasObject;
  static constexpr int kSortingOrder = 3;

  GameObject* m_overlay = nullptr;

  // Starts a fade to the scene named `level`; the first step runs at once.
  static void LoadLevel(Engine& engine, const std::string& level, float duration, Color color);

  // Makes the fade canvas.
  void Awake() override;
  void StartFade(const std::string& level, float duration, Color color);
  Routine RunFade(std::string level, float duration, Color color);

 private:
  void SetAlpha(float alpha);
  Color color_{0, 0, 0, 1};
};

}  // namespace clicker
