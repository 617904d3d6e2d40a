#pragma once
// Puts the simulated provider's advertisements on screen with the engine's
// own UI components, so any front end that draws the scene draws them too:
// a full-screen card while one is shown (what it is, a countdown, a close
// button that works once the provider allows it) and a strip at the edge of
// the screen while the banner shows. Every frame it copies the provider's
// state onto its objects; with another provider it shows nothing.
#include <string>

#include "engine/component.h"

namespace clicker {

class Engine;
class GameObject;
class Text;
class Button;
class SimulatedMediation;

class AdPresenter : public Component {
 public:
  GameObject* Card = nullptr;
  Text* Kind = nullptr;
  Text* Countdown = nullptr;
  Button* CloseButton = nullptr;
  GameObject* Banner = nullptr;

  // What the card says, in the player's language: set by the game, and an
  // empty one is said in English. The countdowns are formats, {0} the seconds.
  struct Words {
    std::string video, interstitial, canClose, rewardIn, closeIn;
  };
  Words Say;

  // Builds the overlay as a new root object, drawn over everything built
  // before it; the overlay comes to the top again whenever a card appears.
  static AdPresenter& Create(Engine& engine);

  void Update() override;
  // The close button.
  void Close();

 private:
  SimulatedMediation* Provider() const;
  bool card_shown_ = false;
  class BottomBar* banner_bar_ = nullptr;  // found once: Update runs every frame
};

}  // namespace clicker
