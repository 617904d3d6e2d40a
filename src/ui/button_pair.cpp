/*
 * Positions two buttons every frame by whether both are active.
 */
#include "ui/button_pair.h"

#include "engine/game_object.h"

namespace clicker {

namespace {

void PlaceAt(GameObject* button, float x) {
  if (!button || button->transform().localPosition.x == x) return;
  button->transform().localPosition.x = x;
}

}  // namespace

void ButtonPair::Update() {
  const bool both = left && right && left->activeSelf() && right->activeSelf();
  // A hidden button goes to 0 too, so whichever one remains is already centred.
  PlaceAt(left, both ? -apart : 0);
  PlaceAt(right, both ? apart : 0);
}

}  // namespace clicker
