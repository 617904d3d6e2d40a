#pragma once
// The start-up offer window: from the second start of the game on, it opens
// with the no-ads offer each start until that offer is taken.
#include "platform/component.h"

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

  int Rand = 0;  // the offer being tried; 0, the no-ads offer, is the only one
  int CountRepeat = 4;
};

}  // namespace clicker
