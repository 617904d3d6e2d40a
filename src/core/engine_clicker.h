#pragma once
// Taps on a gold level: each pays the level's gold per tap, sends up a coin
// showing the amount, clicks, counts the tap, and every 150 to 249 taps asks
// the advertising pacing for an interstitial. An optional auto-clicker taps
// on the fixed step.
#include <vector>

#include "core/music_data.h"
#include "engine/component.h"
#include "engine/engine_static.h"

namespace clicker {

class UserData;
class Buff;
class GameObject;
class AudioSource;

class EngineClicker : public Component {
 public:
  class UserData* UserData = nullptr;
  class Buff* Buff = nullptr;         // the Buff of this panel, found at creation
  GameObject* PrefCoinFly = nullptr;  // template: panel::kCoinBody animates, kCoinAmount shows the amount
  GameObject* SpawnCoin = nullptr;    // coins are spawned under it
  AudioSource* Audio = nullptr;
  std::vector<MusicData> Clicks;
  int ClickID = 0;
  int ClickCount = 0;
  int ClickCountEnd = 200;
  GameObject* Obj_Clicker = nullptr;  // auto-clicker indicator; panel::kClickerRate shows the rate
  // One switch for every click engine; not saved, kept across scene loads,
  // off again with a new engine.
  static inline EngineStatic<bool> AutoClicker;
  float TimeToClick = 0;
  float Clicker = 0;
  float ClickerUp = 0;
  int CountClicked = 0;

  void Awake() override;
  void FixedUpdate() override;
  int QuietFixedSteps() const override;

  void AttackEnemy();
  void AudioPlay();
  void SaveClick();
  void ActiveClicker();
  void SetDataClicker();
  void SaveCountClicked();

  static constexpr double kCoinLifetime = 1.0;
};

}  // namespace clicker
