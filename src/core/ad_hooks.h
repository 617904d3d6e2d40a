#pragma once
// What the clicker core asks of the advertising pacing. The scene's pacing
// component implements it; the core finds it in the scene when it needs it,
// so without one (tests, builds without advertising) nothing happens.
namespace clicker {

class InterstitialOffer {
 public:
  virtual ~InterstitialOffer() = default;
  // Enough taps were made: offer an interstitial (the pacing decides whether
  // one is actually shown).
  virtual void Show_Interstitial() = 0;
};

class ADInitialize;  // the advertising wrapper; the level panels keep a slot for it

}  // namespace clicker
