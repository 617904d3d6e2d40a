#include "ui/no_ads_view.h"

#include "platform/engine.h"
#include "platform/game_object.h"
#include "platform/store.h"
#include "platform/texts.h"

namespace clicker {

void NoAdsView::Update() {
  const bool done = engine().store().GetInt(texts::KeyNoAdsTaken()) == 1;
  if (button && button->activeSelf() == done) button->SetActive(!done);
  if (taken && taken->activeSelf() != done) taken->SetActive(done);
}

}  // namespace clicker
