#pragma once
// A coloured rectangle or sprite.
#include "base/math.h"
#include "engine/component.h"

namespace clicker {

// Every picture the front end draws. None is a plain colour (rounded when the
// image has a corner radius); the creature sprites are a roster entry's two
// layers, or both, picked by the variant.
enum class SpriteName : uint8_t {
  None,
  Panel,
  Frame,
  Button,
  Cover,  // variant: its icon (0 closed, 1 next to open, 2 locked)
  Pill,
  Heart,
  Coin,
  Cursor,
  Creature,
  CreatureBack,
  CreatureFront,
  Note,         // the music toggle's icon while music plays
  NoteCrossed,  // ... and while it is off
  Gear,         // the settings button
  Gem,
};

struct Sprite {
  SpriteName name = SpriteName::None;
  int variant = 0;
  bool operator==(const Sprite&) const = default;
};

class Image : public CopyableComponent<Image> {
 public:
  Color color{1, 1, 1, 1};
  Sprite sprite;
  float cornerRadius = 0;
  bool raycastTarget = true;  // blocks clicks to what lies below
};

}  // namespace clicker
