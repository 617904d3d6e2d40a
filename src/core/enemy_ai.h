#pragma once
// The enemy roster and which entry each of the twelve level slots shows.
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/ui/animation.h"
#include "engine/ui/image.h"

namespace clicker {

class GameObject;

struct EnemyData {
  std::string Name;
  Sprite Icon;
  std::shared_ptr<const AnimatorController> Avatar;
  float Health = 0;
  float HealthMax = 0;  // > 0: may still be drawn
  bool Armor = false;
  bool Double = false;
};

class EnemyAI : public Component {
 public:
  std::vector<EnemyData> Enemy;
  std::vector<EnemyData> EnemyDuplicate;  // drawing copy, same order
  std::vector<GameObject*> Enemies;       // level panels, slot order

  // Shows the stored choice of each slot on its panel.
  void LoadEnemyID();
  // Draws twelve different entries (never the last one), stores and shows them.
  void SetupEnemyId();

  static constexpr int kDrawTries = 9999;
};

}  // namespace clicker
