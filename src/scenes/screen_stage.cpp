#include "scenes/screen_stage.h"

#include <fmt/format.h>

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

std::string TakeStageFlag(std::vector<std::string>& args, std::string& stage) {
  std::vector<std::string> kept;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i == 0 || args[i] != "--stage") {
      kept.push_back(args[i]);
      continue;
    }
    if (i + 1 >= args.size()) return texts::FlagNeedsValue(args[i]);
    const std::string& value = args[++i];
    if (value != "support-panel" && value != "no-advertisement")
      return texts::FlagBadValue("--stage", value);
    stage = value;
  }
  args = std::move(kept);
  return {};
}

}  // namespace clicker
