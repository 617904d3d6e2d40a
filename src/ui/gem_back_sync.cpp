/*
 * Copies the gem panel's OpenUI into its back action every frame.
 */
#include "ui/gem_back_sync.h"

#include "engine/ui/back_action.h"
#include "ui/ui_gem.h"

namespace clicker {

void GemBackSync::Update() {
  if (gem && back) back->SetEnabled(gem->OpenUI);
}

}  // namespace clicker
