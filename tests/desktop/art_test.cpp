// The game's painted art: sixty creatures that a player tells apart, frames
// that move, shapes light enough to take the scene's colours.
#include "desktop/art.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

namespace clicker::art {
namespace {

constexpr int kSize = 64;

// Back and front over a mid grey, as RGB floats.
std::vector<float> Composite(int avatar, CreatureFrame frame = {}) {
  std::vector<float> rgb(kSize * kSize * 3, 0.5f);
  for (CreatureLayer layer : {CreatureLayer::Back, CreatureLayer::Front}) {
    Pixmap p = PaintCreature(avatar, layer, frame, kSize);
    for (int i = 0; i < kSize * kSize; ++i) {
      float a = p.rgba[i * 4 + 3] / 255.0f;
      for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = p.rgba[i * 4 + k] / 255.0f * a + rgb[i * 3 + k] * (1 - a);
    }
  }
  return rgb;
}

float MeanDifference(const std::vector<float>& a, const std::vector<float>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::fabs(a[i] - b[i]);
  return static_cast<float>(sum / a.size());
}

TEST(CreatureArt, SixtyEntriesAllLookDifferent) {
  std::vector<std::vector<float>> pictures;
  for (int avatar = 0; avatar < 60; ++avatar) pictures.push_back(Composite(avatar));
  for (int i = 0; i < 60; ++i)
    for (int j = i + 1; j < 60; ++j) {
      float d = MeanDifference(pictures[i], pictures[j]);
      // Creatures that differ only in colour or a small detail stay under this.
      EXPECT_GT(d, 0.03f) << "creatures " << i << " and " << j << " look alike";
    }
  std::set<std::tuple<int, int>> shapes;
  for (int avatar = 0; avatar < 49; ++avatar) shapes.insert({LookOf(avatar).body, LookOf(avatar).top});
  EXPECT_EQ(shapes.size(), 49u) << "every body and headgear pair once";
}

TEST(CreatureArt, FramesMoveAndBlinksTouchOnlyTheFace) {
  for (int avatar : {0, 17, 59}) {
    EXPECT_GT(MeanDifference(Composite(avatar), Composite(avatar, {.squash = true})), 0.005f) << avatar;
    Pixmap open = PaintCreature(avatar, CreatureLayer::Back, {}, kSize);
    Pixmap shut = PaintCreature(avatar, CreatureLayer::Back, {.blink = true}, kSize);
    EXPECT_EQ(open.rgba, shut.rgba) << "the body does not blink";
    EXPECT_NE(PaintCreature(avatar, CreatureLayer::Front, {}, kSize).rgba,
              PaintCreature(avatar, CreatureLayer::Front, {.blink = true}, kSize).rgba);
  }
}

TEST(ShapeArt, ShapesAreLightAndShapedSoTheirColourShows) {
  auto at = [](const Pixmap& p, int x, int y, int k) { return p.rgba[(static_cast<size_t>(y) * p.width + x) * 4 + k]; };
  for (SpriteName s : {SpriteName::Panel, SpriteName::Button, SpriteName::Cover, SpriteName::Pill, SpriteName::Frame}) {
    Pixmap p = PaintShape(s, 0, 200, 100, -1);
    EXPECT_GT(at(p, 100, 50, 0), 180) << static_cast<int>(s) << ": light in the middle, to be tinted";
    EXPECT_EQ(at(p, 100, 50, 3), 255);
    EXPECT_LT(at(p, 0, 0, 3), 64) << static_cast<int>(s) << ": rounded corner";
  }
  Pixmap coin = PaintShape(SpriteName::Coin, 0, 64, 64, -1);
  EXPECT_EQ(at(coin, 32, 32, 3), 255);
  EXPECT_EQ(at(coin, 2, 2, 3), 0) << "round";
  // Every sprite the scenes can name paints something (creatures have their own painter).
  for (int i = 0; i <= static_cast<int>(SpriteName::Cursor); ++i) {
    Pixmap p = PaintShape(static_cast<SpriteName>(i), 0, 64, 64, -1);
    int opaque = 0;
    for (size_t k = 3; k < p.rgba.size(); k += 4) opaque += p.rgba[k] > 128;
    EXPECT_GT(opaque, 64 * 64 / 10) << "sprite " << i << " paints nothing";
  }
  EXPECT_NE(PaintCoverIcon(0, 64).rgba, PaintCoverIcon(1, 64).rgba) << "closed and next look different";
}

TEST(ShapeArt, TheMenuIconsPaintAndTheCrossedNoteDiffersFromTheNote) {
  for (SpriteName s : {SpriteName::Note, SpriteName::NoteCrossed, SpriteName::Gear}) {
    Pixmap p = PaintShape(s, 0, 64, 64, -1);
    int opaque = 0;
    for (size_t k = 3; k < p.rgba.size(); k += 4) opaque += p.rgba[k] > 128;
    EXPECT_GT(opaque, 64 * 64 / 10) << "sprite " << static_cast<int>(s) << " paints nothing";
    EXPECT_LT(opaque, 64 * 64 * 3 / 4) << "sprite " << static_cast<int>(s) << " is a blob, not a shape";
  }
  EXPECT_NE(PaintShape(SpriteName::Note, 0, 64, 64, -1).rgba, PaintShape(SpriteName::NoteCrossed, 0, 64, 64, -1).rgba);
}

// Shapes are painted a band of rows at a time: every pixel must be what
// the whole canvas painted at once gives, at sizes that split the bands
// unevenly and round corners across band edges.
TEST(ShapeArt, PaintedInBandsEqualsPaintedWhole) {
  for (int i = 0; i <= static_cast<int>(SpriteName::Gem); ++i) {
    const auto s = static_cast<SpriteName>(i);
    for (auto [w, h, radius] : {std::tuple{500, 320, -1.0f}, std::tuple{150, 55, 12.0f}, std::tuple{7, 97, -1.0f}}) {
      const Pixmap whole = PaintShape(s, 0, w, h, radius, 0);
      const Pixmap banded = PaintShape(s, 0, w, h, radius, 32);
      ASSERT_EQ(whole.rgba.size(), banded.rgba.size());
      EXPECT_TRUE(whole.rgba == banded.rgba) << "sprite " << i << " at " << w << "x" << h;
    }
  }
}

// A size of 0 once divided by itself and painted pixels that were not
// numbers; it paints as a pixel does.
TEST(CreatureArt, ASizeOfNothingPaintsAsOnePixel) {
  for (int avatar : {0, 6, 59})
    for (CreatureLayer layer : {CreatureLayer::Back, CreatureLayer::Front}) {
      const Pixmap none = PaintCreature(avatar, layer, {.squash = true}, 0);
      EXPECT_EQ(none.width, 1);
      EXPECT_EQ(none.rgba, PaintCreature(avatar, layer, {.squash = true}, 1).rgba) << avatar;
    }
  for (int variant : {0, 1, 2}) EXPECT_EQ(PaintCoverIcon(variant, 0).rgba, PaintCoverIcon(variant, 1).rgba) << variant;
}

// The menu's sizes, from 16 px up: clear corners (the tile is rounded), an
// opaque middle, and no size that paints outside its square.
TEST(IconArt, EverySizeIsARoundedOpaqueTile) {
  for (int size : {1, 16, 22, 48, 512}) {
    const Pixmap icon = PaintGameIcon(size);
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.rgba.size(), static_cast<size_t>(size) * size * 4);
    if (size < 16) continue;
    auto alpha = [&](int x, int y) { return icon.rgba[(static_cast<size_t>(y) * size + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0) << size;
    EXPECT_EQ(alpha(size - 1, size - 1), 0) << size;
    EXPECT_EQ(alpha(size / 2, size / 2), 255) << size;
  }
}

}  // namespace
}  // namespace clicker::art
