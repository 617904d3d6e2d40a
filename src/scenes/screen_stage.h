#pragma once
// Puts the game into a state worth a picture, for the screenshot test:
//   --stage support-panel     the paced offer, as soon as an interstitial is ready
//   --stage no-advertisement  level 0's watch-advertisement action with none
//                             ready (run it with --ads-fill-rate 0)
//   --stage gem-panel         the gem button pressed
//   --stage gem-details       the details panel filled in, its dropdown open
//   --stage decoder-reports   (with --decoder) two reports pasted and decoded
// Kept out of --help, like the window's own flags.
#include <string>

#include "platform/component.h"
#include "platform/settings.h"
#include "scenes/gem_panel.h"

namespace clicker {

class Buff;
class PayEnter;

class ScreenStage : public Component {
 public:
  std::string stage;
  Buff* level0 = nullptr;
  GemPanelRefs gem;
  PayEnter* decoder = nullptr;
  std::string password;  // the decoder's, to encode the pasted reports

  void Update() override;

 private:
  bool done_ = false;
};

// The hidden "--stage NAME" flag, filling `stage`.
ExtraFlag StageFlag(std::string& stage);

}  // namespace clicker
