#include "engine/ui/back_action.h"

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"

namespace clicker {

namespace {

// Walks the tree backwards in draw order (children after their parent,
// siblings in order, so the last child's subtree is on top).
CloseOnBack* Topmost(const GameObject& object) {
  if (!object.activeSelf()) return nullptr;
  for (int i = object.ChildCount() - 1; i >= 0; --i)
    if (CloseOnBack* found = Topmost(*object.GetChild(i))) return found;
  CloseOnBack* own = object.GetComponent<CloseOnBack>();
  return own && own->enabled() ? own : nullptr;
}

}  // namespace

bool Back(const Engine& engine) {
  const std::vector<GameObject*> roots = RootsInDrawOrder(engine);
  for (auto root = roots.rbegin(); root != roots.rend(); ++root) {
    if (CloseOnBack* panel = Topmost(**root)) return panel->button && panel->button->Click();
  }
  return false;
}

}  // namespace clicker
