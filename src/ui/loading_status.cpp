/*
 * Writes the loading card's status and hint for one of two phases, connecting or loading, and
 * rewrites them only on the first frame or when the phase or language changes.
 */
#include "ui/loading_status.h"

#include "engine/ui/text.h"
#include "localization/localization_manager.h"
#include "online/internet_access.h"
#include "text/texts.h"
#include "ui/localized_texts.h"

namespace clicker {

void LoadingStatus::Update() {
  InternetAccess* gate = InternetAccess::Instance;
  // Once true, loading_ holds it true, so the card does not fall back to connecting if the gate
  // goes away or its Init is cleared.
  const bool loading = loading_ || (gate && gate->Init);
  const std::string& language = LocalizationManager::NowLanguage;
  if (shown_ && loading == loading_ && language == language_) return;
  shown_ = true;
  loading_ = loading;
  language_ = language;
  using W = LocalizedTexts;
  if (Status)
    Status->text = loading ? W::Or(texts::ScreenKeyLoading, texts::StartLoading())
                           : W::Or(texts::ScreenKeyConnecting, texts::StartConnecting());
  if (Hint)
    Hint->text = loading ? W::Or(texts::ScreenKeyLoadingHint, texts::StartLoadingHint())
                         : W::Or(texts::ScreenKeyConnectingHint, texts::StartConnectingHint());
}

}  // namespace clicker
