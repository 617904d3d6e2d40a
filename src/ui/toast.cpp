#include "ui/toast.h"

#include "platform/game_object.h"
#include "platform/ui/animation.h"
#include "platform/ui/text.h"

namespace clicker {

void Toast::Show(const std::string& text) {
  if (!Pane || !Line) return;
  Line->text = text;
  Pane->SetActive(true);
  if (Fade) Fade->Play();
  CancelInvoke(&Toast::Hide);
  Invoke(&Toast::Hide, kSeconds);
}

void Toast::Hide() {
  if (Pane) Pane->SetActive(false);
}

}  // namespace clicker

#include "ads/ad_show.h"
#include "core/buff.h"
#include "platform/engine.h"
#include "platform/mediation.h"

namespace clicker {

void AdGateNotice::Update() {
  const ADShow* show = ADShow::Instance;
  bool waiting = show && !show->CheckLoadAds && show->ValueWait >= ADShow::kGateSeconds &&
                 !(AnyBuff && AnyBuff->Cheats);
  if (waiting) {
    const Mediation& ads = engine().mediation();
    waiting = !ads.IsRewardedVideoAvailable() && !ads.IsInterstitialReady();
  }
  if (Line && Line->activeSelf() != waiting) Line->SetActive(waiting);
}

}  // namespace clicker
