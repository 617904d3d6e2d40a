#include "scenes/screen_stage.h"

#include <fmt/format.h>

#include "ads/ad_show.h"
#include "core/buff.h"
#include "platform/engine.h"
#include "platform/mediation.h"
#include "ui/text_table.h"

namespace clicker {

void ScreenStage::Update() {
  if (done_) return;
  if (stage == T(TextId::StageSupportPanel)) {
    if (!engine().mediation().IsInterstitialReady()) return;
    if (ADShow::Instance) ADShow::Instance->Show_Interstitial();
  } else if (stage == T(TextId::StageNoAdvertisement)) {
    if (level0) level0->Btn_WatchAds();
  }
  done_ = true;
}

std::string TakeStageFlag(std::vector<std::string>& args, std::string& stage) {
  std::vector<std::string> kept;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i == 0 || args[i] != T(TextId::FlagStage)) {
      kept.push_back(args[i]);
      continue;
    }
    if (i + 1 >= args.size()) return fmt::format(fmt::runtime(T(TextId::FlagNeedsValue)), args[i]);
    const std::string& value = args[++i];
    if (value != T(TextId::StageSupportPanel) && value != T(TextId::StageNoAdvertisement))
      return fmt::format(fmt::runtime(T(TextId::FlagBadValue)), T(TextId::FlagStage), value);
    stage = value;
  }
  args = std::move(kept);
  return {};
}

}  // namespace clicker
