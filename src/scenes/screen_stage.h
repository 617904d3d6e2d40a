#pragma once
// Puts the game into a state worth a picture, for the screenshot test
// (--stage NAME; the stages and what each shows are in stage_name.cpp).
// Kept out of --help, like the window's own flags.
#include <string>

#include "engine/component.h"
#include "scenes/gem_panel.h"
#include "scenes/stage_name.h"
#include "settings/settings.h"

namespace clicker {
class StatsScreen;
}

namespace clicker {

class Buff;
class PayEnter;

class ScreenStage : public Component {
 public:
  StageName stage = StageName::kNone;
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
ExtraFlag StageFlag(StageName& stage);

}  // namespace clicker
