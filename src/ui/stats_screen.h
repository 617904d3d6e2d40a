#pragma once
// The statistics screen: the player's own numbers, the ones a payout report
// gathers (advertisements watched, play time, launches, coins, taps per
// mine), read from the save while the screen is open.
#include <array>

#include "engine/component.h"

namespace clicker {

class GameObject;
class Text;

class StatsScreen : public Component {
 public:
  static constexpr int kMines = 6;
  GameObject* Screen = nullptr;  // active while open
  Text* Ads = nullptr;
  Text* Time = nullptr;
  Text* Launches = nullptr;
  Text* Coins = nullptr;
  std::array<GameObject*, kMines> TapFills{};
  std::array<Text*, kMines> TapValues{};

  void Update() override;
  void Open();
  void Close();
  void Refresh();

  // The full length of a mine's tap bar, in reference pixels.
  static constexpr float kBarWidth = 460;

 private:
  int frames_ = 0;
};

}  // namespace clicker
