#pragma once
// First-run set-up of the stored values, launch counting, the coin balance
// with its label, and the play-time count.
#include <cstdint>

#include "engine/component.h"

namespace clicker {

class Text;
class EnemyAI;

class UserData : public Component {
 public:
  Text* TCoin = nullptr;
  class EnemyAI* EnemyAI = nullptr;

  void Awake() override;
  void Start() override;

  void CurrencyPlus(int Amount);
  void CurrencyMinus(int Amount);
  void UpdateCurrency();
  void UpdateTimePlayed();

  // First-run slot choice of the roster.
  static constexpr int kFirstEnemyIds[12] = {0, 1, 3, 4, 7, 15, 18, 26, 31, 41, 45, 53};
  // Full health of the enemies of levels 1, 3, 5, 7, 9, 11.
  static constexpr int kEnemyLevels[6] = {1, 3, 5, 7, 9, 11};
  static constexpr int kEnemyFullHealth[6] = {225000, 500000, 725000, 825000, 1500000, 3000000};

 private:
  void FirstRun();
  void AddCoins(int64_t delta);
};

}  // namespace clicker
