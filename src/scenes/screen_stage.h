#pragma once
// Puts the game into a state worth a picture, for the screenshot test:
//   --stage support-panel     the paced offer, as soon as an interstitial is ready
//   --stage no-advertisement  level 0's watch-advertisement action with none
//                             ready (run it with --ads-fill-rate 0)
//   --stage gem-panel         the gem button pressed
//   --stage gem-details       the details panel filled in, its dropdown open
//   --stage decoder-reports   (with --decoder) two reports pasted and decoded
// and, on a save the stage fills in (the scene is loaded again on it):
//   --stage buttons-wait      level 0 three buffs into its quota, the
//                             advertisement buttons resting with 12 s left
//   --stage lair              lair 1 open, a third of its health gone
//   --stage grant             level 0 in tester mode, one +Gold grant 2 s in
//   --stage defeated          lair 1 falls 4 s in, with its celebration
//   --stage big-numbers       values up to the 32-bit limit in every label
//   --stage statistics        a played save's statistics screen
// Kept out of --help, like the window's own flags.
#include <string>

#include "engine/component.h"
#include "settings/settings.h"
#include "scenes/gem_panel.h"

namespace clicker {
class StatsScreen;
}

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
  StatsScreen* stats = nullptr;

  void Update() override;

 private:
  // The stages on a filled-in save: true once the save is as the stage
  // wants it (else it was filled and the scene loads again).
  bool Prepared();
  bool done_ = false;
  double started_ = -1;
};

// The hidden "--stage NAME" flag, filling `stage`.
ExtraFlag StageFlag(std::string& stage);

}  // namespace clicker
