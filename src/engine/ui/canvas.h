#pragma once
// A root's place in the drawing order. Roots are drawn (and hit) by their
// Canvas's sorting order, lowest first, and in root order within one
// order; a root without a Canvas has order 0. A higher order keeps what
// must stay on top (start-up popups, a fade) over every scene built later.
#include <vector>

#include "engine/component.h"

namespace clicker {

class Engine;
class GameObject;

class Canvas : public CopyableComponent<Canvas> {
 public:
  int sortingOrder = 0;
};

// The roots as they are drawn: by sorting order, then in root order.
std::vector<GameObject*> RootsInDrawOrder(const Engine& engine);

}  // namespace clicker
