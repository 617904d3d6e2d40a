/*
 * One button toggles the panel; each press locks it until Help_0 unlocks it and, after a closing
 * press, switches the backdrop off.
 */
#include "ui/ui_gem.h"

#include "engine/ui/animation.h"
#include "engine/ui/image.h"
#include "text/texts.h"

namespace clicker {

void UIGem::Btn_OpenUIGem() {
  if (WaitOpenUI) return;
  if (OpenUI) {
    if (PanelGem) PanelGem->Play(texts::GemCloseClip());
    OpenUI = false;
  } else {
    if (PanelGem) PanelGem->Play(texts::GemOpenClip());
    OpenUI = true;
    if (PanelGemBlur) PanelGemBlur->SetEnabled(true);
  }
  WaitOpenUI = true;
  Invoke(&UIGem::Help_0, kLockSeconds);
}

void UIGem::Help_0() {
  WaitOpenUI = false;
  // Presses cannot have changed OpenUI meanwhile, since the lock held until now.
  if (!OpenUI && PanelGemBlur) PanelGemBlur->SetEnabled(false);
}

}  // namespace clicker
