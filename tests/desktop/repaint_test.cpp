// Partial repaints around an opaque cover: a change wholly under it shows
// nothing and is not repainted; once the cover goes, or where it lets the
// picture through, the change is painted. Each partly repainted picture
// must equal the same state painted whole.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/renderer.h"
#include "desktop/textures.h"
#include "engine/engine.h"
#include "engine/ui/build_kit.h"
#include "engine/ui/layout.h"

namespace clicker {
namespace {

// Handles into the engine's tree, filled by SetUp, so that each case can alter one piece without
// searching for it.
struct Scene {
  GameObject* marker = nullptr;  // what changes under the cover
  GameObject* cover = nullptr;
  Image* cover_image = nullptr;
  Image* panel_image = nullptr;
};

struct RepaintCase {
  // Becomes the gtest name suffix, so it must be unique and hold only letters and digits.
  std::string name;
  std::function<void(Scene&)> change;
  // Whether the second draw must report repainted rectangles. The pixels are compared either way,
  // so a false here also proves that skipping the work left nothing stale.
  bool repainted;
};

void PrintTo(const RepaintCase& c, std::ostream* os) { *os << c.name; }

// Draws one layout into two targets: partly_ carries its picture from draw to draw, while whole_
// is repainted in full as the reference.
class CoverRepaint : public ::testing::TestWithParam<RepaintCase> {
 protected:
  static constexpr int kW = 540, kH = 960;
  struct Target {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<SpriteCache> sprites;
    std::unique_ptr<TextCache> texts;
    std::unique_ptr<Renderer> renderer;
    void Open() {
      surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGB888);
      sdl = SDL_CreateSoftwareRenderer(surface);
      sprites = std::make_unique<SpriteCache>(sdl);
      // The scene holds no labels, so no fonts are loaded here.
      texts = std::make_unique<TextCache>(sdl);
      renderer = std::make_unique<Renderer>(sdl, *sprites, *texts);
    }
    // Runs in reverse of Open: the renderer uses both caches, the caches use the SDL renderer, and
    // that one draws into the surface. The null checks matter because TearDown runs even when
    // SetUp stops early.
    void Close() {
      renderer.reset();
      sprites.reset();
      texts.reset();
      if (sdl) SDL_DestroyRenderer(sdl);
      if (surface) SDL_FreeSurface(surface);
    }
  };

  void SetUp() override {
    ASSERT_EQ(SDL_Init(0), 0);
    partly_.Open();
    whole_.Open();
    ASSERT_NE(partly_.sdl, nullptr);
    ASSERT_NE(whole_.sdl, nullptr);
    GameObject& back = kit::Fill(engine_, "Back", nullptr);
    kit::AddImage(back, Color::Rgb(20, 16, 30));
    GameObject& panel = kit::Rect(engine_, "Panel", &back, {0.5f, 0.5f}, {0, 0}, {800, 600});
    scene_.panel_image = &kit::AddImage(panel, Color::Rgb(90, 60, 30), SpriteName::Panel);
    scene_.marker = &kit::Rect(engine_, "Marker", &panel, {0.5f, 0.5f}, {0, 0}, {200, 200});
    kit::AddImage(*scene_.marker, Color::Rgb(240, 200, 40), SpriteName::Coin);
    // Shares the marker's parent and is added after it, so it is drawn over the marker.
    scene_.cover = &kit::Fill(engine_, "Cover", &panel);
    scene_.cover_image = &kit::AddImage(*scene_.cover, Color::Rgb(16, 12, 26), SpriteName::Cover);
    engine_.StepFrames(1, 0.02);
  }
  void TearDown() override {
    partly_.Close();
    whole_.Close();
  }

  // Refreshes the layout before drawing, so it has to run after every change to the scene.
  const std::vector<SDL_Rect>& DrawPartly() {
    layout_.Refresh(engine_);
    return partly_.renderer->Draw(layout_, Viewport::Fit(kW, kH), DrawState{}, false);
  }
  // Reuses the layout from the last DrawPartly, so both targets show the same state. Rows are
  // compared one by one, kW * 4 = 2160 bytes each, because a surface's pitch may be wider than its
  // pixels.
  bool SamePixels() {
    whole_.renderer->Draw(layout_, Viewport::Fit(kW, kH), DrawState{}, true);
    for (int y = 0; y < kH; ++y)
      if (std::memcmp(static_cast<uint8_t*>(partly_.surface->pixels) + y * partly_.surface->pitch,
                      static_cast<uint8_t*>(whole_.surface->pixels) + y * whole_.surface->pitch, kW * 4) != 0)
        return false;
    return true;
  }

  Engine engine_;
  Layout layout_;
  Scene scene_;
  Target partly_, whole_;
};

TEST_P(CoverRepaint, AChangeUnderAnOpaqueCoverIsLeftOut) {
  // Without this first draw there would be no earlier picture for the change to be a partial
  // repaint of.
  ASSERT_FALSE(DrawPartly().empty());  // the first picture, whole
  GetParam().change(scene_);
  const std::vector<SDL_Rect> rects = DrawPartly();
  EXPECT_EQ(!rects.empty(), GetParam().repainted);
  EXPECT_TRUE(SamePixels()) << "the partly repainted picture differs from a whole one";
}

// A square repainted with the looks it had at an earlier repaint is copied
// back from then (a creature cycling through its frames); anything under
// it that looks different, though it did not change itself, paints afresh.
TEST_F(CoverRepaint, AKeptSquareComesBackOnlyWithTheSameLooksUnderIt) {
  // With the cover on, the coin's changes would be hidden and nothing would be repainted.
  scene_.cover->SetActive(false);
  ASSERT_FALSE(DrawPartly().empty());
  Image* coin = scene_.marker->GetComponent<Image>();
  // Alternates two looks, x 0 with green 0.8 and x 30 with green 0.2, so from the third repaint on
  // each look has been seen before. A failed ASSERT leaves only this lambda, not the test.
  auto cycle = [&](const char* when) {
    for (int k = 0; k < 8; ++k) {
      coin->color.g = k % 2 ? 0.2f : 0.8f;
      scene_.marker->transform().localPosition.x = k % 2 ? 30.0f : 0.0f;
      ASSERT_FALSE(DrawPartly().empty());
      ASSERT_TRUE(SamePixels()) << when << ", repaint " << k;
    }
  };
  cycle("first cycle");
  // The counter runs on over the renderer's life, so the second cycle is judged by its growth past
  // this value.
  const size_t shown = partly_.renderer->keptSquaresShown();
  EXPECT_GE(shown, 2u) << "the cycle's squares came back";
  // The coin itself is unchanged here, but squares kept from the first cycle hold the old panel
  // colour around it. Bringing one back would fail SamePixels.
  scene_.panel_image->color.b = 0.6f;
  ASSERT_FALSE(DrawPartly().empty());
  ASSERT_TRUE(SamePixels());
  cycle("over the panel's new colour");
  EXPECT_GT(partly_.renderer->keptSquaresShown(), shown) << "kept again over the new colour";
}

// The marker reaches 100 units either way from the panel's centre, and the panel 400 across and
// 300 up. Moved 60 sideways it ends at 160, still covered; moved 500 vertically it spans 400 to
// 600, wholly outside.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoverRepaint,
    ::testing::Values(
        RepaintCase{"ColourUnderTheCover", [](Scene& s) { s.marker->GetComponent<Image>()->color.g = 0.2f; }, false},
        RepaintCase{"MovedUnderTheCover", [](Scene& s) { s.marker->transform().localPosition.x += 60; }, false},
        RepaintCase{"MovedOutFromUnderIt", [](Scene& s) { s.marker->transform().localPosition.y += 500; }, true},
        RepaintCase{"TheCoverSeeThrough",
                    [](Scene& s) {
                      // At 0.9 a tenth of what lies beneath shows through, so the marker's new
                      // colour counts.
                      s.cover_image->color.a = 0.9f;
                      s.marker->GetComponent<Image>()->color.g = 0.2f;
                    },
                    true},
        RepaintCase{"TheCoverGone",
                    [](Scene& s) {
                      s.cover->SetActive(false);
                      s.marker->GetComponent<Image>()->color.g = 0.2f;
                    },
                    true}),
    [](const ::testing::TestParamInfo<RepaintCase>& info) { return info.param.name; });

}  // namespace
}  // namespace clicker
