/*
 * Start collects the animators below the object, switches each off and hides its object; the
 * coroutine it then starts shows them one by one in list order.
 */
#include "ui/offset_animation.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/ui/animation.h"

namespace clicker {

void OffsetAnimation::Start() {
  controllers = gameObject().GetComponentsInChildren<Animator>();
  for (Animator* animator : controllers) {
    animator->SetEnabled(false);
    animator->gameObject().SetActive(false);
  }
  StartRoutine(OffsetTime());
}

Routine OffsetAnimation::OffsetTime() {
  co_await WaitForSeconds{startDelay};
  for (Animator* animator : controllers) {
    // Looked up at the animator's turn, so a KeepStill call made during the waits still counts.
    if (std::find(still_.begin(), still_.end(), animator) == still_.end()) animator->SetEnabled(true);
    animator->gameObject().SetActive(true);
    co_await WaitForSeconds{delay};
  }
}

void OffsetAnimation::KeepStill(Animator* animator) {
  if (animator && std::find(still_.begin(), still_.end(), animator) == still_.end()) still_.push_back(animator);
}

}  // namespace clicker
