/*
 * Switches Line each frame: on once ValueWait has reached kGateSeconds with CheckLoadAds still
 * false, cheats off and neither kind of advertisement ready, otherwise off.
 */
#include "ui/ad_gate_notice.h"

#include "ads/ad_show.h"
#include "core/buff.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/mediation.h"

namespace clicker {

void AdGateNotice::Update() {
  const ADShow* show = ADShow::Instance;
  bool waiting =
      show && !show->CheckLoadAds && show->ValueWait >= ADShow::kGateSeconds && !(AnyBuff && AnyBuff->Cheats);
  if (waiting) {
    const Mediation& ads = engine().mediation();
    waiting = !ads.IsRewardedVideoAvailable() && !ads.IsInterstitialReady();
  }
  if (Line && Line->activeSelf() != waiting) Line->SetActive(waiting);
}

}  // namespace clicker
