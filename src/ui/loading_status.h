#pragma once
// Says on the loading card what start-up is doing: connecting until the
// connectivity gate lets the player in, then loading the game (the card
// stays up over the fade and a moment of the game scene).
#include <string>

#include "engine/component.h"

namespace clicker {

class Text;

class LoadingStatus : public Component {
 public:
  Text* Status = nullptr;
  Text* Hint = nullptr;

  void Update() override;

 private:
  bool loading_ = false;
  bool shown_ = false;
  std::string language_;  // the language it last wrote in
};

}  // namespace clicker
