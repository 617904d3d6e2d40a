#pragma once
// Puts the game into a state worth a picture, for the screenshot test:
//   --stage support-panel     the paced offer, as soon as an interstitial is ready
//   --stage no-advertisement  level 0's watch-advertisement action with none
//                             ready (run it with --ads-fill-rate 0)
// Kept out of --help, like the window's own flags.
#include <string>
#include <vector>

#include "platform/component.h"

namespace clicker {

class Buff;

class ScreenStage : public Component {
 public:
  std::string stage;
  Buff* level0 = nullptr;

  void Update() override;

 private:
  bool done_ = false;
};

// Takes "--stage NAME" out of `args` (args[0] is the program); returns an
// error text, or "" when it was fine or absent.
std::string TakeStageFlag(std::vector<std::string>& args, std::string& stage);

}  // namespace clicker
