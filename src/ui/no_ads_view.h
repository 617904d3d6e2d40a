#pragma once
// Shows the no-ads button until the offer is taken, then the thank-you line
// in its place.
#include "engine/component.h"
#include "store/store.h"

namespace clicker {

class GameObject;

class NoAdsView : public Component {
 public:
  GameObject* button = nullptr;
  GameObject* taken = nullptr;
  void Update() override;

 private:
  WatchedInt stored_taken_;
};

}  // namespace clicker
