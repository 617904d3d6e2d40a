// Sprites painted ahead on worker threads, and what the window shows while
// they paint: a sprite asked for comes once it is ready, exactly as one
// painted on the spot; a picture whose sprites and texts were asked for
// ahead needs no other, and is the same picture.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "desktop/art.h"
#include "desktop/renderer.h"
#include "desktop/textures.h"
#include "desktop/window_picture.h"
#include "engine/engine.h"
#include "engine/ui/layout.h"
#include "scenes/game_scene.h"
#include "text/texts.h"

namespace clicker {
namespace {

// A software renderer on a surface of its own, as the window draws without
// a graphics driver.
struct Target {
  // Both stay null when creation fails; the destructor checks them before freeing.
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<SpriteCache> sprites;
  std::unique_ptr<TextCache> texts;

  // A constructor cannot stop a test with ASSERT, so a failure shows as null members instead:
  // without a renderer neither cache exists, and without fonts only texts is null. A test has to
  // check the cache it needs before drawing.
  Target(int w, int h) {
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
    renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) return;
    sprites = std::make_unique<SpriteCache>(renderer);
    texts = std::make_unique<TextCache>(renderer);
    std::string error;
    if (!texts->LoadFonts(texts::FontRegular(), texts::FontBold(), error)) texts.reset();
  }
  // Reverse order of creation: the caches were built on the renderer, and the software renderer
  // draws into the surface, so each goes before what it stands on.
  ~Target() {
    sprites.reset();
    texts.reset();
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
  }
  // Sprites are blended over what is already there, so two pictures can only be compared if both
  // start from this same opaque colour.
  void Clear() {
    SDL_SetRenderDrawColor(renderer, 20, 40, 60, 255);
    SDL_RenderClear(renderer);
  }
  // Draws at the texture's own size, so no scaling blurs a comparison. A null sprite fails the
  // test, but ASSERT leaves only this function and the caller goes on.
  void Put(const PaintedTexture* t, int x, int y) {
    ASSERT_NE(t, nullptr);
    SDL_Rect dst{x, y, t->width, t->height};
    SDL_RenderCopy(renderer, t->texture, nullptr, &dst);
  }
  std::vector<uint8_t> Pixels() {
    // SDL may hold draw calls back in a batch; without the flush the surface's memory could still
    // lack the last ones.
    SDL_RenderFlush(renderer);
    std::vector<uint8_t> out(static_cast<size_t>(surface->pitch) * surface->h);
    std::memcpy(out.data(), surface->pixels, out.size());
    return out;
  }
};

class SpriteCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With no subsystem asked for, SDL opens no video device, so the tests need no display.
    ASSERT_EQ(SDL_Init(0), 0);
    ASSERT_EQ(TTF_Init(), 0);
  }
  void TearDown() override {
    TTF_Quit();
    SDL_Quit();
  }
};

// A few sprites of each kind, tinted and not.
void AskSome(SpriteCache& c) {
  // PutSome must repeat these arguments exactly. A sprite asked for with other values would count
  // as a different one, and the size checks would see more than 4.
  c.Shape(SpriteName::Panel, 0, 120, 80, 12, {255, 255, 255, 255});
  c.Shape(SpriteName::Coin, 0, 40, 40, -1, {250, 200, 60, 200});
  c.Creature(7, art::CreatureLayer::Front, {.squash = true}, 64, {255, 255, 255, 255});
  c.CoverIcon(2, 30, {255, 255, 255, 230});
}
// At the asked sizes the four do not overlap and fit in 200x160: the coin starts at x 130, right
// of the 120 wide panel, and the second row at y 90 ends at 90 + 64 = 154.
void PutSome(Target& t) {
  t.Put(t.sprites->Shape(SpriteName::Panel, 0, 120, 80, 12, {255, 255, 255, 255}), 0, 0);
  t.Put(t.sprites->Shape(SpriteName::Coin, 0, 40, 40, -1, {250, 200, 60, 200}), 130, 0);
  t.Put(t.sprites->Creature(7, art::CreatureLayer::Front, {.squash = true}, 64, {255, 255, 255, 255}), 0, 90);
  t.Put(t.sprites->CoverIcon(2, 30, {255, 255, 255, 230}), 70, 90);
}

TEST_F(SpriteCacheTest, AskedSpritesComeOnceReadyAndEqualOnesPaintedOnTheSpot) {
  Target ahead(200, 160), spot(200, 160);
  ASSERT_TRUE(ahead.sprites && spot.sprites);

  // From here an ask for a missing sprite only queues it and returns null.
  ahead.sprites->Defer(true);
  AskSome(*ahead.sprites);
  AskSome(*ahead.sprites);  // asked twice, queued once
  EXPECT_EQ(ahead.sprites->queued(), 4u);
  EXPECT_EQ(ahead.sprites->Shape(SpriteName::Panel, 0, 120, 80, 12, {255, 255, 255, 255}), nullptr)
      << "nothing to draw before it is painted";
  // Ending deferral does not paint the queue on the spot: the four are still outstanding, and none
  // counts in size() until it is collected.
  ahead.sprites->Defer(false);
  EXPECT_TRUE(ahead.sprites->painting());
  EXPECT_EQ(ahead.sprites->size(), 0u);

  // Paint() was not called here, so Collect(true) alone has to see the whole queue through before
  // it returns.
  EXPECT_TRUE(ahead.sprites->Collect(true));
  EXPECT_FALSE(ahead.sprites->painting());
  EXPECT_EQ(ahead.sprites->size(), 4u);

  ahead.Clear();
  spot.Clear();
  PutSome(ahead);
  PutSome(spot);
  // Deferral is off, so a sprite not found in the cache would have been painted by PutSome and
  // raised the count above 4.
  EXPECT_EQ(ahead.sprites->size(), 4u) << "the painted ones were used, none painted again";
  EXPECT_EQ(ahead.Pixels(), spot.Pixels());
}

TEST_F(SpriteCacheTest, TexturesHoldTheArtAsSdlConvertsIt) {
  // The workers write the renderer's pixel format themselves: the same
  // pixels as SDL's conversion into that format.
  Target t(96, 96);
  ASSERT_TRUE(t.sprites);
  // A creature: in full colour, where shapes are mostly grey.
  const PaintedTexture* ours = t.sprites->Creature(5, art::CreatureLayer::Back, {}, 96, {255, 255, 255, 255});
  ASSERT_NE(ours, nullptr);
  // The format is read from the texture, not assumed, so the conversion below aims at whatever
  // this renderer uses.
  Uint32 format = 0;
  ASSERT_EQ(SDL_QueryTexture(ours->texture, &format, nullptr, nullptr, nullptr), 0);
  art::Pixmap p = art::PaintCreature(5, art::CreatureLayer::Back, {}, 96);
  // Same byte count as the RGBA source: this and the pitch of width * 4 rely on the texture's
  // format also having four bytes a pixel.
  std::vector<uint8_t> native(p.rgba.size());
  ASSERT_EQ(SDL_ConvertPixels(p.width, p.height, SDL_PIXELFORMAT_RGBA32, p.rgba.data(), p.width * 4, format,
                              native.data(), p.width * 4),
            0);
  SDL_Texture* sdl_made = SDL_CreateTexture(t.renderer, format, SDL_TEXTUREACCESS_STATIC, p.width, p.height);
  ASSERT_NE(sdl_made, nullptr);
  SDL_UpdateTexture(sdl_made, nullptr, native.data(), p.width * 4);
  // Without blending, the transparent pixels would overwrite the background instead of letting it
  // show, and the two pictures would differ for that reason alone.
  SDL_SetTextureBlendMode(sdl_made, SDL_BLENDMODE_BLEND);
  t.Clear();
  // A null target rectangle fills the whole 96x96 surface, which matches Put's unscaled drawing
  // only because the creature is painted at 96.
  SDL_RenderCopy(t.renderer, sdl_made, nullptr, nullptr);
  const std::vector<uint8_t> expected = t.Pixels();
  SDL_DestroyTexture(sdl_made);
  t.Clear();
  t.Put(ours, 0, 0);
  EXPECT_EQ(t.Pixels(), expected);
}

TEST_F(SpriteCacheTest, ASpritePaintedHereWhileAWorkerHasItIsKeptOnce) {
  Target t(64, 64);
  ASSERT_TRUE(t.sprites);
  t.sprites->Defer(true);
  for (int avatar : {1, 2, 3, 4}) t.sprites->Creature(avatar, art::CreatureLayer::Back, {}, 64, {255, 255, 255, 255});
  t.sprites->Defer(false);
  t.sprites->Paint();  // enough for the workers
  // Deferral is off again, so this ask must return a sprite at once, even if a worker is busy with
  // the same one.
  const PaintedTexture* here = t.sprites->Creature(3, art::CreatureLayer::Back, {}, 64, {255, 255, 255, 255});
  ASSERT_NE(here, nullptr);
  SDL_Texture* texture = here->texture;
  EXPECT_TRUE(t.sprites->Collect(true));
  // Four, not five: the worker's copy of creature 3 must not be added beside the one painted here.
  EXPECT_EQ(t.sprites->size(), 4u);
  // The same SDL texture as before Collect, so a pointer handed out earlier was not replaced by
  // the worker's result.
  EXPECT_EQ(t.sprites->Creature(3, art::CreatureLayer::Back, {}, 64, {255, 255, 255, 255})->texture, texture);
}

// The game scene, drawn whole at 1080x1920: once after a pass that paints
// nothing has asked for its sprites (every creature look) and texts, as
// the window does at a new size, once straight away.
TEST_F(SpriteCacheTest, APictureWhoseSpritesWereAskedForAheadNeedsNoOtherAndIsTheSame) {
  Engine engine;
  RegisterScenes(engine);
  engine.LoadScene(texts::SceneGame());
  engine.StepFrames(2, 0.02);
  Layout layout;
  // Built once and used for both pictures, with no engine step in between, so any difference in
  // pixels comes from the caches and not from the game moving on.
  layout.Build(engine);
  const Viewport vp = Viewport::Fit(1080, 1920);

  Target ahead(1080, 1920), spot(1080, 1920);
  // Checking texts is enough: the constructor makes it after sprites, so it is never there alone.
  ASSERT_TRUE(ahead.texts && spot.texts);
  Renderer ahead_draw(ahead.renderer, *ahead.sprites, *ahead.texts);
  Renderer spot_draw(spot.renderer, *spot.sprites, *spot.texts);

  ahead.Clear();
  const std::vector<uint8_t> untouched = ahead.Pixels();
  EXPECT_GT(ahead_draw.AskSprites(layout, vp, DrawState{}, true), 10u);
  EXPECT_EQ(ahead.Pixels(), untouched) << "asking paints nothing";
  EXPECT_EQ(ahead.sprites->size(), 0u);
  EXPECT_TRUE(ahead.texts->asked());
  // Paint() comes first so the workers can be busy while the texts are rendered; Collect(true)
  // then waits for the sprites still missing.
  ahead.sprites->Paint();
  EXPECT_TRUE(ahead.texts->RenderAsked(-1));
  EXPECT_TRUE(ahead.sprites->Collect(true));
  // Counted before drawing, because Draw would add whatever it does not find, and a growing count
  // is how a gap in the asking pass shows.
  const size_t sprites = ahead.sprites->size(), labels = ahead.texts->size();

  ahead_draw.Draw(layout, vp, DrawState{});
  spot_draw.Draw(layout, vp, DrawState{});
  EXPECT_EQ(ahead.sprites->size(), sprites) << "a sprite the pass did not ask for";
  EXPECT_EQ(ahead.texts->size(), labels) << "a text the pass did not ask for";
  EXPECT_EQ(ahead.Pixels(), spot.Pixels());
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits
// only.
struct PictureCase {
  const char* name;
  WindowState state;
  WindowPicture expected;
};

// GoogleTest finds this by its name and prints the case with it; otherwise a failure would show
// the struct as raw bytes.
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class WindowPictureTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(WindowPictureTest, WhatTheWindowShows) {
  EXPECT_EQ(static_cast<int>(PictureFor(GetParam().state)), static_cast<int>(GetParam().expected));
}

// At an unchanged size, or with no kept picture to scale, the window paints. One resize with a
// kept picture runs through the other cases in order: Scaled while resizing, AskSprites once
// settled, Scaled while the sprites paint, then Paint.
INSTANTIATE_TEST_SUITE_P(
    Sizes, WindowPictureTest,
    ::testing::Values(
        PictureCase{"AtRest", {.kept = true}, WindowPicture::Paint},
        PictureCase{"SameSizeWhileSpritesPaint", {.kept = true, .painting = true}, WindowPicture::Paint},
        PictureCase{"NoKeptPicture", {.new_size = true}, WindowPicture::Paint},
        PictureCase{"WhileResizing", {.kept = true, .new_size = true, .resizing = true}, WindowPicture::Scaled},
        PictureCase{"SettledNotAsked", {.kept = true, .new_size = true}, WindowPicture::AskSprites},
        PictureCase{"SettledWhileSpritesPaint",
                    {.kept = true, .new_size = true, .asked = true, .painting = true},
                    WindowPicture::Scaled},
        PictureCase{"SettledAndPainted", {.kept = true, .new_size = true, .asked = true}, WindowPicture::Paint}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clicker
