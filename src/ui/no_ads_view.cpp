/*
 * Shows either the no-ads button or the line that replaces it, following a stored flag that counts
 * as taken only at 1.
 */
#include "ui/no_ads_view.h"

#include "engine/engine.h"
#include "engine/game_object.h"
#include "store/store.h"
#include "text/texts.h"

namespace clicker {

void NoAdsView::Update() {
  const bool done = stored_taken_.Get(engine().store(), texts::KeyNoAdsTaken()) == 1;
  // The button's state must be the opposite of done, so equality means it needs switching.
  if (button && button->activeSelf() == done) button->SetActive(!done);
  if (taken && taken->activeSelf() != done) taken->SetActive(done);
}

}  // namespace clicker
