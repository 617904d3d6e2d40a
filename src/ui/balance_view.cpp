/*
 * Rewrites the balance label on the first frame and whenever the stored coins or the language
 * change.
 */
#include "ui/balance_view.h"

#include "engine/ui/text.h"
#include "localization/localization_manager.h"
#include "store/store.h"
#include "text/texts.h"
#include "ui/number_format.h"

namespace clicker {

void BalanceView::Update() {
  const int coins = stored_coins_.Get(Prefs(), texts::KeyCoins(), 0);
  const std::string& language = LocalizationManager::NowLanguage;
  if (!first_ && coins == coins_ && language == language_) return;
  first_ = false;
  coins_ = coins;
  language_ = language;
  // With six digits allowed, 654321 stays whole and 1234567 becomes 1.2M in English.
  if (Balance) Balance->text = numbers::Fitted(coins, kDigits);
}

}  // namespace clicker
