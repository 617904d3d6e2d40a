#include "scenes/screen_stage.h"

#include "ads/ad_show.h"
#include "core/buff.h"
#include "platform/engine.h"
#include "platform/mediation.h"
#include "platform/texts.h"

namespace clicker {

void ScreenStage::Update() {
  if (done_) return;
  if (stage == "support-panel") {
    if (!engine().mediation().IsInterstitialReady()) return;
    if (ADShow::Instance) ADShow::Instance->Show_Interstitial();
  } else if (stage == "no-advertisement") {
    if (level0) level0->Btn_WatchAds();
  }
  done_ = true;
}

ExtraFlag StageFlag(std::string& stage) {
  return {.name = "--stage", .value_name = "NAME", .take = [&stage](const std::string& value) {
            for (const char* known : {"support-panel", "no-advertisement"}) {
              if (value == known) {
                stage = value;
                return std::string();
              }
            }
            return texts::SettingsExpectOneOf("support-panel, no-advertisement");
          }};
}

}  // namespace clicker
