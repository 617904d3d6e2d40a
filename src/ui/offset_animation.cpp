#include "ui/offset_animation.h"

#include "platform/game_object.h"
#include "platform/ui/animation.h"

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
    animator->SetEnabled(true);
    animator->gameObject().SetActive(true);
    co_await WaitForSeconds{delay};
  }
}

}  // namespace clicker
