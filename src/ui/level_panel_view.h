#pragma once
// What a level panel shows the player beyond the game's own labels: a gold
// level's values grouped by the language, with its quota as a bar; a lair's
// health as a bar with the time it will take at the current damage, and its
// "Defeated" with a small celebration; the seconds the advertisement buttons
// still rest; a short animation of what a grant changed; what opens a
// covered panel. It only reads the game's state and never changes a rule.
//
// The game's own labels (the panel::kGoldPerTap ... slots) stay as the game
// writes them, hidden; these are drawn in their place.
#include <array>
#include <string>
#include <vector>

#include "core/buff.h"
#include "engine/component.h"
#include "store/store.h"

namespace clicker {

class GameObject;
class Text;
class Animation;
class Button;
class Toast;

class LevelPanelView : public Component {
 public:
  class Buff* Buff = nullptr;
  int Level = 0;
  class Toast* Toast = nullptr;

  // Gold level: per tap, idle, period values; the quota bar.
  std::array<Text*, 3> StatValues{};
  GameObject* QuotaBar = nullptr;
  GameObject* QuotaFill = nullptr;
  Text* QuotaCaption = nullptr;
  // Enemy level: the health bar, damage and estimate, the defeated look.
  GameObject* HealthFill = nullptr;
  Text* HealthText = nullptr;
  Text* Rate = nullptr;
  Text* Estimate = nullptr;
  GameObject* Defeated = nullptr;
  Text* DefeatedPointer = nullptr;
  GameObject* Confetti = nullptr;
  // Both: the advertisement buttons and the pill under each with the rest left.
  std::vector<Button*> AdButtons;
  std::vector<GameObject*> WaitPills;
  std::vector<Text*> WaitTexts;
  // The grant animation: what and how much it changed.
  GameObject* Grant = nullptr;
  Text* GrantWhat = nullptr;
  Text* GrantChange = nullptr;
  Animation* GrantAnimation = nullptr;
  // The covers' lines that say what opens them (closed or next, locked).
  std::array<Text*, 2> CoverHints{};

  void Start() override;
  void Update() override;

  // A press on one of the panel's grey advertisement buttons.
  void ExplainGreyButton(int index);
  // The buff's grant was applied: shows what it changed.
  void ShowGrant(AdBuffKind kind);

  // Full width of the bars, in reference pixels (the fill is a share of it).
  static constexpr float kBarWidth = 620;
  static constexpr double kGrantSeconds = 1.6;
  static constexpr double kCelebrationSeconds = 1.4;

 private:
  struct Seen {
    int gold = -1, goldAuto = -1, watched = -1, damage = -1, health = -1;
    float sec = -1;
    int open = -1;  // the stored CurrentLevel
    int wait = -2;  // seconds the buttons still rest; -1 none
    bool beaten = false;
    std::string language;
  };
  void ShowGold(bool force);
  void ShowEnemy(bool force);
  void ShowWait();
  void ShowCovers();
  void EndGrant();
  void EndCelebration();
  int FullHealth() const;
  Seen seen_;
  WatchedInt stored_level_;
  bool first_ = true;
};

}  // namespace clicker
