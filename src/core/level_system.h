#pragma once
// The twelve level panels in order: opens the level after the stored
// CurrentLevel, and at start gives every panel the look that CurrentLevel
// calls for (open up to it, the enemy level after it next, the rest closed).
#include <vector>

#include "engine/component.h"

namespace clicker {

class GameObject;

class LevelSystem : public Component {
 public:
  std::vector<GameObject*> Levels;  // entry i is level i

  void Start() override;

  void OpenLevel();
  void CheckOpenedLevels();
  void CloseLevels();
  void SkipLevel();

  // The highest level there is; OpenLevel refuses to go past it.
  static constexpr int kLastLevel = 11;

 private:
  enum class Look { Closed, Next, Open };
  GameObject* LevelAt(int index) const;
  static void SetLook(GameObject* panel, Look look);
  static bool IsEnemyLevel(const GameObject* panel);
};

}  // namespace clicker
