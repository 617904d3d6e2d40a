#pragma once
// The back action (Esc in the window): the topmost open panel closes, as if
// its own close button was pressed. A panel takes part by carrying a
// CloseOnBack that names that button; the front end only calls Back.
#include "engine/component.h"

namespace clicker {

class Button;
class Engine;

class CloseOnBack : public Component {
 public:
  Button* button = nullptr;  // the panel's close control
};

// Presses the close button of the topmost open panel: the active
// CloseOnBack drawn last. Returns whether the press was taken. When that
// panel cannot be closed yet (its button is not interactable, as on an
// advertisement still counting down) nothing closes, not even a panel
// under it.
bool Back(const Engine& engine);

}  // namespace clicker
