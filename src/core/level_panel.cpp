/*
 * Walks one or two child positions down from an object; a null on the way gives nullptr.
 */
#include "core/level_panel.h"

#include "engine/game_object.h"

namespace clicker::panel {

GameObject* Part(const GameObject* object, ChildPath path) {
  GameObject* child = object ? object->GetChild(path.child) : nullptr;
  return path.grandchild < 0 || !child ? child : child->GetChild(path.grandchild);
}

}  // namespace clicker::panel
