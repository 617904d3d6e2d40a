#pragma once
// The game's own art, painted in code into RGBA pixmaps (no SDL here; the
// sprite cache turns them into textures).
//
// Shapes (panels, buttons, covers, coins...) are painted light and mostly
// grey, so that the image colour the scene sets tints them. Creatures come
// in full colour; the scene draws them with white and darkens a beaten one.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ui/image.h"

namespace clicker::art {

struct Pixmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // straight alpha, rows from the top
};

// Every sprite but the creatures (PaintCreature). `radius` in pixels; a
// negative one picks the shape's usual rounding.
// Painted `band_rows` rows at a time (0: whole), which changes no pixel and
// holds a large shape's float canvas a band at a time.
Pixmap PaintShape(SpriteName shape, int variant, int width, int height, float radius, int band_rows = 32);

// The cream icon drawn over a cover, untinted: 0 a padlock, 1 an open padlock
// (next to open), 2 a padlock with a chain.
Pixmap PaintCoverIcon(int variant, int size);

enum class CreatureLayer { Back, Front };

// Frame looks of a creature: the animator's two frames (rest, squashed), each
// with its eyes open or shut.
struct CreatureFrame {
  bool squash = false;
  bool blink = false;
};

// A square creature of roster entry `avatar`: the back layer is the body
// silhouette with horns, ears and feet; the front layer its face and markings.
Pixmap PaintCreature(int avatar, CreatureLayer layer, CreatureFrame frame, int size);

// The features picked for the creature of `avatar`.
struct CreatureLook {
  int body = 0;
  int top = 0;
  int eyes = 0;
  int mouth = 0;
  int pattern = 0;
  float hue = 0;
};
CreatureLook LookOf(int avatar);

// The game's icon (window, menu entry): a creature before a coin on a blue
// rounded tile, `size` pixels square.
Pixmap PaintGameIcon(int size);

}  // namespace clicker::art
