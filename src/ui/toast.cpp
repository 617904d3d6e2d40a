/*
 * Shows a line and hides it after kSeconds; without a pane or a label it does nothing.
 */
#include "ui/toast.h"

#include "engine/game_object.h"
#include "engine/ui/animation.h"
#include "engine/ui/text.h"

namespace clicker {

void Toast::Show(const std::string& text) {
  if (!Pane || !Line) return;
  Line->text = text;
  Pane->SetActive(true);
  if (Fade) Fade->Play();
  // A Hide still pending from the last line would cut this one short.
  CancelInvoke(&Toast::Hide);
  Invoke(&Toast::Hide, kSeconds);
}

void Toast::Hide() {
  if (Pane) Pane->SetActive(false);
}

}  // namespace clicker
