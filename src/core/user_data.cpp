#include "core/user_data.h"

#include <limits>
#include <string>

#include "core/enemy_ai.h"
#include "core/keys.h"
#include "platform/analytics.h"
#include "platform/clock.h"
#include "platform/date_time.h"
#include "platform/engine.h"
#include "platform/random.h"
#include "platform/store.h"
#include "platform/ui/text.h"

namespace clicker {

using keys::Key;

void UserData::Awake() {
  Store& store = Prefs();
  if (store.GetInt(Key(TextId::KeyInitialized), 0) != 0) {
    if (EnemyAI) EnemyAI->LoadEnemyID();
  } else {
    FirstRun();
  }
  store.SetInt(Key(TextId::KeyLaunchCountSinceClear), store.GetInt(Key(TextId::KeyLaunchCountSinceClear), 0) + 1);
  store.SetInt(Key(TextId::KeyLaunchCount), store.GetInt(Key(TextId::KeyLaunchCount), 0) + 1);
}

void UserData::FirstRun() {
  Store& store = Prefs();
  for (int slot = 0; slot < 12; ++slot) store.SetInt(Key(TextId::KeyEnemyId, slot), kFirstEnemyIds[slot]);
  if (EnemyAI) EnemyAI->LoadEnemyID();
  store.SetInt(Key(TextId::KeyCurrentLevel), 0);
  for (int i = 0; i < 6; ++i) store.SetInt(Key(TextId::KeyEnemyHealth, kEnemyLevels[i]), kEnemyFullHealth[i]);
  store.SetInt(Key(TextId::KeyCoins), 0);
  store.SetString(Key(TextId::KeyMusicSetting), T(TextId::MusicOnValue));
  int64_t now_s = engine().wallClock().UtcUnixMicros() / 1'000'000;
  store.SetString(Key(TextId::KeyFirstLaunchDate), FormatUtc(now_s, T(TextId::DateFormat)));
  store.SetString(Key(TextId::KeyPlayerName),
                  T(TextId::PlayerNamePrefix) + std::to_string(random().Range(100000, 999999)));
  for (TextId key : {TextId::KeyLaunchCountSinceClear, TextId::KeyTimePlayed, TextId::KeyNoAds,
                     TextId::KeyInterstitialCount, TextId::KeyBannerLoadCount})
    store.SetInt(Key(key), 0);
  store.SetInt(Key(TextId::KeyInitialized), 1);
}

void UserData::Start() {
  UpdateCurrency();
  InvokeRepeating(&UserData::UpdateTimePlayed, 1, 1);
}

// Balances past the 32-bit range are out of play; clamp instead of wrapping.
void UserData::AddCoins(int64_t delta) {
  int64_t next = static_cast<int64_t>(Prefs().GetInt(Key(TextId::KeyCoins), 0)) + delta;
  next = std::clamp<int64_t>(next, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  Prefs().SetInt(Key(TextId::KeyCoins), static_cast<int32_t>(next));
  UpdateCurrency();
}

void UserData::CurrencyPlus(int Amount) { AddCoins(Amount); }
void UserData::CurrencyMinus(int Amount) { AddCoins(-static_cast<int64_t>(Amount)); }

void UserData::UpdateCurrency() {
  if (TCoin) TCoin->text = std::to_string(Prefs().GetInt(Key(TextId::KeyCoins), 0));
}

void UserData::UpdateTimePlayed() {
  Store& store = Prefs();
  store.SetInt(Key(TextId::KeyTimePlayed), store.GetInt(Key(TextId::KeyTimePlayed), 0) + 1);
  analytics().LogEvent(Key(TextId::KeyTimePlayed), T(TextId::AnalyticsValueParam), 1);
  analytics().LogEvent(Key(TextId::KeyCoins), T(TextId::AnalyticsValueParam), store.GetInt(Key(TextId::KeyCoins), 0));
}

}  // namespace clicker
