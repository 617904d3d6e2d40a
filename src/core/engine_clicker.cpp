/*
 * Carries a tap through from sound to stored count: AttackEnemy advances the interstitial
 * countdown, spawns a coin, pays the amount, labels the coin and raises the level's click counter.
 * FixedUpdate makes the same call while the shared AutoClicker switch is on, at the sum of Clicker
 * and ClickerUp taps per second. Awake looks up the panel's Buff, which supplies both the amount
 * and the level number; without it a tap pays 0 and is not counted in the store.
 */
#include "core/engine_clicker.h"

#include <fmt/format.h>

#include <string>

#include "base/random.h"
#include "core/ad_hooks.h"
#include "core/buff.h"
#include "core/level_panel.h"
#include "core/user_data.h"
#include "engine/analytics.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/ui/animation.h"
#include "engine/ui/audio_source.h"
#include "engine/ui/text.h"
#include "store/store.h"
#include "text/texts.h"

namespace clicker {

void EngineClicker::Awake() {
  ClickID = random().Range(0, static_cast<int>(Clicks.size()));
  Buff = gameObject().GetComponent<clicker::Buff>();
}

void EngineClicker::FixedUpdate() {
  if (!AutoClicker) return;
  TimeToClick += kFixedDeltaTime;
  const float rate = Clicker + ClickerUp;
  if (rate > 0 && TimeToClick >= 1 / rate) {
    // Time beyond the interval is dropped, so one step makes at most one tap however high the rate
    // is.
    TimeToClick = 0;
    AttackEnemy();
    ++CountClicked;
  }
}

int EngineClicker::QuietFixedSteps() const {
  const float rate = Clicker + ClickerUp;
  if (!AutoClicker || rate <= 0) return kQuietForever;
  // Repeats the test in FixedUpdate, so the two must change together or the step count would miss
  // the moment a tap is due.
  return QuietStepsOf(TimeToClick, [rate](float t) { return t >= 1 / rate; });
}

void EngineClicker::AttackEnemy() {
  const int amount = Buff ? Buff->Gold : 0;
  // Depends on the switch, not on who called, so taps by hand are silent too while the
  // auto-clicker runs.
  if (!AutoClicker) AudioPlay();

  if (++ClickCount >= ClickCountEnd) {
    ClickCount = 0;
    ClickCountEnd = random().Range(150, 250);
    if (auto* offer = engine().FindObjectOfType<InterstitialOffer>()) offer->Show_Interstitial();
  }

  GameObject* coin = nullptr;
  GameObject* body = nullptr;
  if (PrefCoinFly && SpawnCoin) {
    coin = &engine().Instantiate(*PrefCoinFly, SpawnCoin);
    coin->SetAsLastSibling();  // drawn above the coins still flying
    auto& t = coin->transform();
    t.localPosition = {1, 1, 1};
    // Added to the 1 set above, this spreads the coins over x from -29 to 60.
    t.localPosition.x += static_cast<float>(random().Range(-30, 60));
    t.localScale = {1, 1, 0};
    body = panel::Part(coin, panel::kCoinBody);
    if (auto* animation = body ? body->GetComponent<Animation>() : nullptr) animation->Play();
  }

  if (UserData) UserData->CurrencyPlus(amount);
  // Part accepts a null coin, so a tap without a coin template still pays and just skips the
  // label.
  if (GameObject* label = panel::Part(coin, panel::kCoinAmount))
    if (auto* text = label->GetComponent<Text>()) text->text = texts::CoinPrefix() + std::to_string(amount);
  SaveClick();
  if (coin) engine().Destroy(*coin, kCoinLifetime);
}

// The sound starts before the record's pitch and volume are applied, so each
// tap sounds with what the source had before it.
void EngineClicker::AudioPlay() {
  // The upper check also covers an empty Clicks list, where no index is valid.
  if (!Audio || ClickID < 0 || ClickID >= static_cast<int>(Clicks.size())) return;
  const MusicData& click = Clicks[static_cast<size_t>(ClickID)];
  Audio->PlayOneShot(click.Audio);
  Audio->pitch = click.Pitch;
  Audio->volume = click.Volume;
}

void EngineClicker::SaveClick() {
  if (!Buff) return;
  Store& store = Prefs();
  const std::string key = texts::KeyLevelClicks(Buff->CurrentLevel);
  AddSaturating(store, key);
  analytics().LogEvent(texts::AnalyticsTapEvent(), texts::AnalyticsValueParam(), 1);
}

void EngineClicker::ActiveClicker() {
  if (AutoClicker) {
    AutoClicker = false;
    // SaveCountClicked re-arms itself, so without this cancel each off-and-on would leave another
    // chain of resets running.
    CancelInvoke(&EngineClicker::SaveCountClicked);
  } else {
    AutoClicker = true;
    Invoke(&EngineClicker::SaveCountClicked, 5);
  }
}

void EngineClicker::SaveCountClicked() {
  CountClicked = 0;
  Invoke(&EngineClicker::SaveCountClicked, 10);
}

void EngineClicker::SetDataClicker() {
  Store& store = Prefs();
  if (store.GetInt(texts::KeyAutoClickerOn(), 0) > 0) {
    AutoClicker = true;
    Clicker = 10;
    if (Obj_Clicker) Obj_Clicker->SetActive(true);
  }
  const int upgrades = store.GetInt(texts::KeyAutoClickerUpgrades(), 0);
  // Each upgrade adds 2 taps a second: with the auto-clicker on, 3 upgrades make 10 + 6 = 16.
  if (upgrades > 0) ClickerUp = 2.0f * static_cast<float>(upgrades);
  if (GameObject* rate = panel::Part(Obj_Clicker, panel::kClickerRate))
    if (auto* text = rate->GetComponent<Text>())
      text->text = fmt::format("{}", Clicker + ClickerUp) + texts::AutoClickRateSuffix();
}

}  // namespace clicker
