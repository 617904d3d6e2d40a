#pragma once
// The start-up offer window: from the second start of the game on, it opens
// with the no-ads offer each start until that offer is taken. A message the
// player has not closed yet (a payout's confirmation over the reloaded game)
// comes first: the window waits for it.
#include "engine/component.h"

namespace clicker {

class GameObject;

class Offer : public Component {
 public:
  GameObject* MainPane = nullptr;  // the window
  GameObject* Offer_0 = nullptr;   // the no-ads offer inside it

  void Start() override;
  void Btn_CloseUI();

 private:
  void Offers();
  void OpenWhenNoMessage();

  static constexpr double kMessagePollSeconds = 0.2;
  int Rand = 0;  // the offer being tried; 0, the no-ads offer, is the only one
  int CountRepeat = 4;
};

}  // namespace clicker
