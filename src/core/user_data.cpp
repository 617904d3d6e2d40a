/*
 * Prepares the stored values at launch, then keeps the coin balance, its label and the play time
 * current. Awake either shows the stored roster or runs FirstRun, and Start draws the balance and
 * begins the one-second tick. This class holds no copy of the balance: AddCoins changes the stored
 * value and UpdateCurrency redraws the label from it.
 */
#include "core/user_data.h"

#include <string>

#include "base/clock.h"
#include "base/date_time.h"
#include "base/random.h"
#include "core/enemy_ai.h"
#include "engine/analytics.h"
#include "engine/engine.h"
#include "engine/ui/text.h"
#include "store/store.h"
#include "text/texts.h"

namespace clicker {

void UserData::Awake() {
  Store& store = Prefs();
  if (store.GetInt(texts::KeyInitialized(), 0) != 0) {
    if (EnemyAI) EnemyAI->LoadEnemyID();
  } else {
    FirstRun();
  }
  // Comes after FirstRun, which zeroes this counter, so the first launch counts as 1.
  AddSaturating(store, texts::KeyLaunchCountSinceClear());
  AddSaturating(store, texts::KeyLaunchCount());
}

void UserData::FirstRun() {
  Store& store = Prefs();
  for (int slot = 0; slot < 12; ++slot) store.SetInt(texts::KeyEnemyId(slot), kFirstEnemyIds[slot]);
  // The ids must be stored by now, since LoadEnemyID reads them from the store.
  if (EnemyAI) EnemyAI->LoadEnemyID();
  store.SetInt(texts::KeyCurrentLevel(), 0);
  for (int i = 0; i < 6; ++i) store.SetInt(texts::KeyEnemyHealth(kEnemyLevels[i]), kEnemyFullHealth[i]);
  store.SetInt(texts::KeyCoins(), 0);
  store.SetString(texts::KeyMusicSetting(), texts::MusicOnValue());
  int64_t now_s = engine().wallClock().UtcUnixMicros() / 1'000'000;
  store.SetString(texts::KeyFirstLaunchDate(), FormatUtc(now_s, texts::DateFormat()));
  store.SetString(texts::KeyPlayerName(), texts::PlayerNamePrefix() + std::to_string(random().Range(100000, 999999)));
  for (texts::PlainText key : {texts::KeyLaunchCountSinceClear, texts::KeyTimePlayed, texts::KeyNoAds,
                               texts::KeyInterstitialCount, texts::KeyBannerLoadCount})
    store.SetInt(key(), 0);
  // Written last, so a first run that is cut short is done again at the next launch.
  store.SetInt(texts::KeyInitialized(), 1);
}

void UserData::Start() {
  UpdateCurrency();
  InvokeRepeating(&UserData::UpdateTimePlayed, 1, 1);
}

// Balances past the 32-bit range are out of play; clamp instead of wrapping.
void UserData::AddCoins(int64_t delta) {
  AddSaturating(Prefs(), texts::KeyCoins(), delta);
  UpdateCurrency();
}

void UserData::CurrencyPlus(int Amount) { AddCoins(Amount); }
// Widened before the negation, because the lowest int has no positive counterpart in 32 bits.
void UserData::CurrencyMinus(int Amount) { AddCoins(-static_cast<int64_t>(Amount)); }

void UserData::UpdateCurrency() {
  if (TCoin) TCoin->text = std::to_string(Prefs().GetInt(texts::KeyCoins(), 0));
}

void UserData::UpdateTimePlayed() {
  Store& store = Prefs();
  AddSaturating(store, texts::KeyTimePlayed());
  analytics().LogEvent(texts::KeyTimePlayed(), texts::AnalyticsValueParam(), 1);
  analytics().LogEvent(texts::KeyCoins(), texts::AnalyticsValueParam(), store.GetInt(texts::KeyCoins(), 0));
}

}  // namespace clicker
