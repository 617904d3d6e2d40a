// Paints every sprite of src/desktop/art.cpp at many sizes, radii,
// bands and frames, and prints one hash per picture: two builds of the
// painter that print the same list paint the same bytes. tools/art_hashes.sh
// builds it against another revision's painter and compares.
#include <cstdint>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include "desktop/art.h"

using namespace clicker;
using namespace clicker::art;

namespace {

// The width and height go in before the pixels, so pictures with equal bytes but different shapes
// still differ: a blank 33x2 and a blank 2x33 hold the same bytes.
uint64_t Hash(const Pixmap& p) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  auto eat = [&](uint8_t b) { h = (h ^ b) * 1099511628211ull; };
  // Shifting takes the low byte first whatever the machine's byte order.
  for (int k = 0; k < 4; ++k) eat(static_cast<uint8_t>(p.width >> (8 * k)));
  for (int k = 0; k < 4; ++k) eat(static_cast<uint8_t>(p.height >> (8 * k)));
  for (uint8_t b : p.rgba) eat(b);
  return h;
}

void Print(const char* what, const Pixmap& p) {
  std::printf("%s %016llx\n", what, static_cast<unsigned long long>(Hash(p)));
}

}  // namespace

int main() {
  char what[128];
  // Sizes that split bands unevenly, slivers, the panels of both window sizes.
  const std::vector<std::pair<int, int>> sizes = {{1, 1},      {7, 5},    {5, 7},     {42, 42},   {130, 130},
                                                  {260, 90},   {90, 260}, {450, 400}, {450, 350}, {410, 160},
                                                  {1080, 600}, {33, 2},   {2, 33}};
  // Relies on the sprite values running from 0 without gaps up to Gem; a sprite placed after Gem
  // would go unpainted here and in the random loop below.
  for (int s = 0; s <= static_cast<int>(SpriteName::Gem); ++s)
    for (auto [w, h] : sizes)
      for (float r : {-1.0f, 0.0f, 0.4f, 5.0f, 12.5f, 40.0f, 1000.0f})
        for (int band : {0, 32, 7, 1}) {
          // Drops band 1 for 450x350 (157500 pixels) and larger; 410x160, at 65600, still runs.
          if (band == 1 && w * h > 100000) continue;
          std::snprintf(what, sizeof what, "shape %d %dx%d r%g b%d", s, w, h, r, band);
          Print(what, PaintShape(static_cast<SpriteName>(s), 0, w, h, r, band));
        }
  for (SpriteName s : {SpriteName::Panel, SpriteName::Cover, SpriteName::Frame}) {
    std::snprintf(what, sizeof what, "shape %d 1080x1920", static_cast<int>(s));
    Print(what, PaintShape(s, 0, 1080, 1920, -1));
  }
  for (int v = 0; v <= 2; ++v)
    for (int size : {1, 7, 42, 64, 130, 260}) {
      std::snprintf(what, sizeof what, "icon %d %d", v, size);
      Print(what, PaintCoverIcon(v, size));
    }
  for (int a = 0; a < 64; ++a)
    for (int layer = 0; layer < 2; ++layer)
      for (int f = 0; f < 4; ++f)
        for (int size : {1, 7, 42, 64, 130, 133, 260}) {
          std::snprintf(what, sizeof what, "creature %d %d %d %d", a, layer, f, size);
          // Bit 0 of f is squash and bit 1 is blink, so f = 3 sets both.
          Print(what, PaintCreature(a, static_cast<CreatureLayer>(layer),
                                    {.squash = (f & 1) != 0, .blink = (f & 2) != 0}, size));
        }
  // And a spread of any sizes, radii and bands.
  std::mt19937 rng(12345);
  // The fixed seed repeats the same cases on each run. The standard fixes mt19937's output but not
  // how the distributions use it, so compare only lists from builds with the same standard
  // library. Both loops below share rng: adding, removing or reordering a draw changes the cases
  // after it.
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int n = 0; n < 3000; ++n) {
    int s = uni(0, static_cast<int>(SpriteName::Gem));
    // About one side in three is a sliver of 1 to 20 pixels.
    int w = uni(1, 3) == 1 ? uni(1, 20) : uni(1, 700), h = uni(1, 3) == 1 ? uni(1, 20) : uni(1, 500);
    float r = uni(0, 3) == 0 ? -1.0f : std::uniform_real_distribution<float>(0, 120)(rng);
    int band = uni(0, 3) == 0 ? 0 : uni(1, 64);
    // %a prints the radius exactly, where %g would round it to six digits and could give two radii
    // one label.
    std::snprintf(what, sizeof what, "shape %d %dx%d r%a b%d", s, w, h, r, band);
    Print(what, PaintShape(static_cast<SpriteName>(s), 0, w, h, r, band));
  }
  for (int n = 0; n < 1500; ++n) {
    // Separate declarators draw in written order; as function arguments their order would be
    // unspecified.
    int a = uni(0, 70), layer = uni(0, 1), f = uni(0, 3), size = uni(1, 300);
    std::snprintf(what, sizeof what, "creature %d %d %d %d", a, layer, f, size);
    Print(what,
          PaintCreature(a, static_cast<CreatureLayer>(layer), {.squash = (f & 1) != 0, .blink = (f & 2) != 0}, size));
  }
}
