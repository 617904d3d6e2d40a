#include "scenes/screen_stage.h"

#include "ads/ad_show.h"
#include "core/buff.h"
#include "online/internet_access.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/ui/button.h"
#include "platform/engine.h"
#include "platform/mediation.h"
#include "platform/texts.h"

namespace clicker {

namespace {
constexpr const char* kStages[] = {"support-panel", "no-advertisement", "press-retry"};
}  // namespace

bool IsStartStage(const std::string& stage) { return stage == "press-retry"; }

void ScreenStage::PressRetry() {
  InternetAccess* gate = InternetAccess::Instance;
  if (!gate || !gate->PopupNoInternet) return;
  const bool shown = gate->PopupNoInternet->activeInHierarchy();
  if (shown != popup_shown_) Log::Info(shown ? texts::StageNoInternetShown() : texts::StageNoInternetHidden());
  popup_shown_ = shown;
  if (!shown || !gate->Button || !gate->Button->activeInHierarchy()) return;
  if (auto* retry = gate->Button->GetComponent<Button>(); retry && retry->Click()) Log::Info(texts::StageRetryPressed());
}

void ScreenStage::Update() {
  if (stage == "press-retry") return PressRetry();  // for the whole run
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
            for (const char* known : kStages) {
              if (value == known) {
                stage = value;
                return std::string();
              }
            }
            return texts::SettingsExpectOneOf("support-panel, no-advertisement, press-retry");
          }};
}

}  // namespace clicker
