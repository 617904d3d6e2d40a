#include "scenes/screen_stage.h"

#include "ads/ad_show.h"
#include "core/buff.h"
#include "payout/pay_enter.h"
#include "payout/promo_code.h"
#include "payout/report_cipher.h"
#include "platform/engine.h"
#include "platform/mediation.h"
#include "platform/texts.h"
#include "platform/ui/button.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/input_field.h"

namespace clicker {

void ScreenStage::Update() {
  if (done_) return;
  if (stage == "support-panel") {
    if (!engine().mediation().IsInterstitialReady()) return;
    if (ADShow::Instance) ADShow::Instance->Show_Interstitial();
  } else if (stage == "no-advertisement") {
    if (level0) level0->Btn_WatchAds();
  } else if (stage == "gem-panel" || stage == "gem-details") {
    if (!gem.gemButton) return;
    gem.gemButton->Click();
    if (stage == "gem-details" && gem.promoCode) {
      PromoCode& promo = *gem.promoCode;
      promo.Details->SetActive(true);
      promo.tEmail->SetText(texts::StageEmail());
      promo.tPayment->SetText(texts::StagePayment());
      promo.tPaySystem->SetValue(1);
      promo.tPaySystem->expanded = true;
    }
  } else if (stage == "decoder-reports") {
    if (!decoder || !decoder->EnterText) return;
    const std::string& end = payout::ReportEndMarker();
    decoder->EnterText->SetText(payout::EncryptReport(texts::StageReport(1, 1250), password) + end + "\n" +
                                payout::EncryptReport(texts::StageReport(2, 980), password) + end);
    decoder->LoadText();
  }
  done_ = true;
}

ExtraFlag StageFlag(std::string& stage) {
  return {.name = "--stage", .value_name = "NAME", .take = [&stage](const std::string& value) {
            for (const char* known : {"support-panel", "no-advertisement", "gem-panel", "gem-details", "decoder-reports"}) {
              if (value == known) {
                stage = value;
                return std::string();
              }
            }
            return texts::SettingsExpectOneOf("support-panel, no-advertisement, gem-panel, gem-details, decoder-reports");
          }};
}

}  // namespace clicker
