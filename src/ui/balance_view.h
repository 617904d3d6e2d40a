#pragma once
// The top bar's balance as a player reads it (654,321 or 1.2M, in the
// language's separators), drawn in place of the game's own coin label, which
// keeps the plain digits the game writes.
#include <cstdint>
#include <string>

#include "engine/component.h"
#include "store/store.h"

namespace clicker {

class Text;

class BalanceView : public Component {
 public:
  Text* Balance = nullptr;

  void Update() override;

  // Whole up to 999,999, then compact: the bar has no room for more at its size.
  static constexpr int kDigits = 6;

 private:
  bool first_ = true;
  int coins_ = 0;
  WatchedInt stored_coins_;
  std::string language_;
};

}  // namespace clicker
