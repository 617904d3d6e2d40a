#pragma once
// Marks an object fixed at the bottom of the screen (an advertising banner,
// a tab bar). Scroll views end above the highest one, so everything they
// hold can be scrolled into sight above it instead of staying underneath.
#include "engine/component.h"

namespace clicker {

class BottomBar : public CopyableComponent<BottomBar> {};

}  // namespace clicker
