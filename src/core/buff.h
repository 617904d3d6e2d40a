#pragma once
// A level panel: gold levels pay per tap and idle income, enemy levels hold an
// enemy whose saved health falls by the level's damage once a second. The
// grant counters of the panel's advertisement buffs set its values; a gold
// level's grants also count toward the quota that opens the next level.
#include <array>
#include <functional>

#include "core/level_panel.h"
#include "engine/component.h"
#include "text/texts.h"

namespace clicker {

class UserData;
class ADInitialize;
class Text;
class GameObject;
class Button;

// The five advertisement buffs, in the order a grant compares their tags.
enum class AdBuffKind { PlusGold, PlusGoldAuto, MinusSec, PlusDamage, MinusHealth };
inline constexpr AdBuffKind kAdBuffKinds[] = {AdBuffKind::PlusGold, AdBuffKind::PlusGoldAuto, AdBuffKind::MinusSec,
                                              AdBuffKind::PlusDamage, AdBuffKind::MinusHealth};
struct AdBuffNames {
  texts::PlainText tag;          // names the pending buff to the advertising wrapper
  texts::NumberedText requests;  // stored counter family: advertisements started
  texts::NumberedText granted;   // stored counter family: buffs granted
};
const AdBuffNames& AdBuffNamesOf(AdBuffKind kind);

class Buff : public Component {
 public:
  class UserData* UserData = nullptr;
  Buff* LinkBuff_Down = nullptr;               // gold level: the enemy level below it
  class ADInitialize* ADInitialize = nullptr;  // the advertising wrapper, once there is one
  std::array<Text*, 3> TextInfo{};             // gold: per tap, idle, interval; enemy: damage, note
  Text* TextHealth = nullptr;
  Text* WatchCount = nullptr;  // gold level: grants against the quota
  int ValueWatchAds = 0;
  int CurrentLevel = 0;
  bool Pair = false;  // on = enemy level
  bool Activate = false;
  bool WaitAds = false;  // the advertising pacing pauses income and hits
  int Gold = 0;
  int GoldAuto = 0;
  float Sec = 0;
  int Damage = 0;
  int Health = 0;
  float ValueTime = 0;
  bool Cheats = false;
  // Told after each grant has been applied, for the panel's view to show it.
  std::function<void(AdBuffKind)> OnGranted;

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  int QuietFixedSteps() const override;

  void HitEnemy();
  void CheckEnemy();
  void CloseObj(GameObject* panel);
  void SetZeroHP();

  void CheackAdWatchedCount();
  void CheckAdsCount(int ID);
  void CheckAds();
  void CheckDmgEnemy();

  // The advertisement buttons of the panel (panel::kButtons).
  void ShowAdsBtnF_PlusGold();
  void ShowAdsBtnF_PlusGoldAuto();
  void ShowAdsBtnF_MinusSec();
  void ShowAdsBtnT_PlusDamage();
  void ShowAdsBtnT_MinusHealth();
  // Shows an interstitial or a rewarded video, whichever is ready (an
  // interstitial two times in three when both are).
  void Btn_WatchAds();
  // Applies one more grant of the buff, whose counter was already raised.
  void ApplyGrant(AdBuffKind kind);

  // One more repeating hit: the first a second from now, then every second.
  void StartHitTimer();

 private:
  int StoredLevel() const;
  int Granted(texts::NumberedText counter) const;
  void AddOne(texts::NumberedText counter);
  void PressAdButton(AdBuffKind kind);
  Button* AdButton(panel::ChildPath slot) const;
  void ShowHealth();
  void StoreHealth();
  void OpenNextLevel();
};

}  // namespace clicker
