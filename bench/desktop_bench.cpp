// Drawn frames of the game scene, as the window draws them.
//
// Goals: under 2 ms of CPU for a frame painted whole with every level open
// and 20 coins in flight; a frame with everything moving (coins flying,
// creatures animating, the clock running) no dearer than a whole one; a
// frame at rest, which paints nothing, in the tens of microseconds. It draws with SDL's software renderer into a
// window-sized surface, as the window does on a machine without a graphics driver (Xvfb), so it needs no display. The
// process's memory and the CPU of an untouched window are measured by bench/window_usage.sh.
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "ads/ad_show.h"
#include "core/buff.h"
#include "core/engine_clicker.h"
#include "core/level_panel.h"
#include "desktop/art.h"
#include "desktop/audio.h"
#include "desktop/renderer.h"
#include "desktop/textures.h"
#include "engine/engine.h"
#include "engine/ui/button.h"
#include "engine/ui/layout.h"
#include "engine/ui/text.h"
#include "scenes/game_scene.h"
#include "text/texts.h"
#include "ui/ad_gate_notice.h"
#include "ui/level_panel_view.h"
#include "ui/toast.h"

namespace clicker {
namespace {

struct Scene {
  Engine engine;
  GameSceneRefs refs;

  Scene() {
    const GameSceneRefs& built = RegisterScenes(engine);
    engine.LoadScene(texts::SceneGame());
    refs = built;
    engine.StepFrames(2, 0.02);
    // Every level open: the covers (children 3 and on) put away.
    for (GameObject* panel : refs.panels)
      for (int i = 3; i < panel->ChildCount(); ++i) panel->GetChild(i)->SetActive(false);
    GameObject* tap = refs.panels[0]->Find("Picture/TapArea");
    // Twenty coins spread over 0.8 s of their 1 s flight: the older ones fade.
    for (int i = 0; i < 20; ++i) {
      tap->GetComponent<Button>()->Click();
      engine.StepFrames(2, 0.02);
    }
  }
};

struct Target {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<SpriteCache> sprites;
  std::unique_ptr<TextCache> texts;
  std::unique_ptr<Renderer> draw;
  bool ok = false;

  Target(int w, int h) {
    if (SDL_Init(0) != 0 || TTF_Init() != 0) return;
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
    renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) return;
    sprites = std::make_unique<SpriteCache>(renderer);
    texts = std::make_unique<TextCache>(renderer);
    std::string error;
    if (!texts->LoadFonts(texts::FontRegular(), texts::FontBold(), error)) return;
    draw = std::make_unique<Renderer>(renderer, *sprites, *texts);
    ok = true;
  }
  ~Target() {
    draw.reset();
    sprites.reset();
    texts.reset();
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
    TTF_Quit();
    SDL_Quit();
  }
};

// Layout, drawing and rasterising of one frame, the engine standing still.
void BM_DrawFrame(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Target target(w, h);
  if (!target.ok) {
    state.SkipWithError("SDL could not start a software renderer");
    return;
  }
  Scene scene;
  Layout layout;
  const Viewport vp = Viewport::Fit(w, h);
  DrawState draw_state;
  // The first frame paints the art; what is measured is every frame after.
  layout.Build(scene.engine);
  target.draw->Draw(layout, vp, draw_state, true);
  SDL_RenderFlush(target.renderer);
  int coins = scene.refs.panels[0]->Find("Picture/SpawnCoin")->ChildCount();
  for (auto _ : state) {
    layout.Build(scene.engine);
    target.draw->Draw(layout, vp, draw_state, true);
    SDL_RenderFlush(target.renderer);  // the software renderer draws here
  }
  state.counters["coins"] = coins;
  state.counters["nodes"] = static_cast<double>(layout.nodes().size());
}
BENCHMARK(BM_DrawFrame)->Args({540, 960})->Args({1080, 1920})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The first whole picture of the game scene with nothing painted yet (the
// first frame, or the first at a new window size), in wall time: its
// sprites painted in turn (arg 2 0) or on the worker threads while the
// texts are rendered (1), as the window does.
void BM_FirstPicture(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const bool ahead = state.range(2) == 1;
  Scene scene;
  Layout layout;
  layout.Build(scene.engine);
  const Viewport vp = Viewport::Fit(w, h);
  for (auto _ : state) {
    state.PauseTiming();
    {
      Target target(w, h);
      if (!target.ok) {
        state.SkipWithError("SDL could not start a software renderer");
        return;
      }
      if (!ahead) target.sprites->SetWorkers(0);
      state.ResumeTiming();
      target.draw->Draw(layout, vp, DrawState{}, true);
      SDL_RenderFlush(target.renderer);
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstPicture)
    ->Args({540, 960, 0})
    ->Args({540, 960, 1})
    ->Args({1080, 1920, 0})
    ->Args({1080, 1920, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One sprite painted on the CPU, as a worker thread paints it for the first
// picture: the start screen's large panels (the shape, width, height) and a
// creature's layers at its usual size (avatar, layer, squashed).
void BM_PaintShape(benchmark::State& state) {
  const auto shape = static_cast<SpriteName>(state.range(0));
  const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
  for (auto _ : state) benchmark::DoNotOptimize(art::PaintShape(shape, 0, w, h, -1).rgba.data());
  state.counters["ns_per_pixel"] = benchmark::Counter(
      static_cast<double>(w) * h, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PaintShape)
    ->Args({static_cast<int>(SpriteName::Panel), 450, 400})
    ->Args({static_cast<int>(SpriteName::Button), 410, 160})
    ->Args({static_cast<int>(SpriteName::Cover), 450, 350})
    ->Args({static_cast<int>(SpriteName::Coin), 130, 130})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

void BM_PaintCreature(benchmark::State& state) {
  const int avatar = static_cast<int>(state.range(0));
  const auto layer = static_cast<art::CreatureLayer>(state.range(1));
  const art::CreatureFrame frame{.squash = state.range(2) == 1};
  for (auto _ : state) benchmark::DoNotOptimize(art::PaintCreature(avatar, layer, frame, 130).rgba.data());
}
BENCHMARK(BM_PaintCreature)
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({6, 0, 1})
    ->Args({17, 1, 1})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

// The play-feel layer at its busiest: every panel's grant card half-way, the
// countdowns on every advertisement button. Arg 1 draws it, arg 0 draws the
// same frame without it (its parts put away, the game's own labels back), so
// the difference is what the layer costs.
Component* line_owner(Scene& scene) {
  GameObject* line = scene.refs.feel.adStatus;
  return line ? line->parent()->GetComponent<AdGateNotice>() : nullptr;
}

void ShowPlayFeel(Scene& scene, bool on) {
  for (int level = 0; level < kLevelCount; ++level) {
    GameObject* panel = scene.refs.panels[static_cast<size_t>(level)];
    GameObject* info = panel::Part(panel, panel::kInfo);
    GameObject* picture = panel::Part(panel, panel::kPicture);
    for (const char* name : {"Stats", "Quota", "HealthBar", "Rate", "Estimate"})
      if (GameObject* obj = info->Find(name)) obj->SetActive(on);
    for (int i = 0; i < info->ChildCount() && i < 4; ++i)
      if (info->GetChild(i)->GetComponent<Text>()) info->GetChild(i)->SetActive(!on);
    if (GameObject* grant = picture->Find("Grant")) grant->SetActive(on);
    for (panel::ChildPath raw : {panel::kHealth, panel::kHealthIcon})
      if (level % 2 == 1) panel::Part(panel, raw)->SetActive(!on);
    GameObject* buttons = panel::Part(panel, panel::kButtons);
    for (int i = 0; i < buttons->ChildCount(); ++i)
      if (GameObject* wait = buttons->GetChild(i)->Find("Wait")) wait->SetActive(on);
    if (auto* view = panel->GetComponent<LevelPanelView>()) view->SetEnabled(on);
  }
  // The no-advertisement line (none has loaded this early in the bench).
  if (GameObject* line = scene.refs.feel.adStatus) line->SetActive(on);
  if (auto* notice = line_owner(scene)) notice->SetEnabled(on);
}

void BM_DrawFramePlayFeel(benchmark::State& state) {
  Target target(540, 960);
  if (!target.ok) {
    state.SkipWithError("SDL could not start a software renderer");
    return;
  }
  Scene scene;
  for (int level = 0; level < kLevelCount; ++level) {
    Buff* buff = scene.refs.buffs[static_cast<size_t>(level)];
    buff->Cheats = true;
    buff->ShowAdsBtnF_PlusGold();
    buff->ShowAdsBtnT_PlusDamage();
  }
  if (ADShow* show = ADShow::Instance) {
    show->AdsDissable();
    show->CheckLoadAds = false;
    show->ValueWait = 3;
  }
  for (Buff* buff : scene.refs.buffs) buff->Cheats = false;
  scene.engine.StepFrames(20, 0.02);  // the cards half-way
  ShowPlayFeel(scene, state.range(0) == 1);
  Layout layout;
  const Viewport vp = Viewport::Fit(540, 960);
  scene.engine.SetDrawHook([&] {
    layout.Build(scene.engine);
    target.draw->Draw(layout, vp, DrawState{});
    SDL_RenderFlush(target.renderer);
  });
  scene.engine.RunFrame(0);
  for (auto _ : state) scene.engine.RunFrame(0);
  scene.engine.SetDrawHook(nullptr);
  state.counters["nodes"] = static_cast<double>(layout.nodes().size());
}
BENCHMARK(BM_DrawFramePlayFeel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A whole frame of the game with the draw in it (the clock stands still, so
// the coins stay in flight).
void BM_GameFrameWithDraw(benchmark::State& state) {
  Target target(540, 960);
  if (!target.ok) {
    state.SkipWithError("SDL could not start a software renderer");
    return;
  }
  Scene scene;
  Layout layout;
  const Viewport vp = Viewport::Fit(540, 960);
  scene.engine.SetDrawHook([&] {
    layout.Build(scene.engine);
    target.draw->Draw(layout, vp, DrawState{}, true);
    SDL_RenderFlush(target.renderer);
  });
  scene.engine.RunFrame(0);
  for (auto _ : state) scene.engine.RunFrame(0);
  scene.engine.SetDrawHook(nullptr);
}
BENCHMARK(BM_GameFrameWithDraw)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Frames as the window runs them, 60 a second of game time: the layout is
// built again only when something moved, and only what changed is painted.
// Moving: a tap every 3 frames keeps about 20 coins in flight. Resting:
// nothing is touched; the creatures animate. Animating: frames a quarter of
// a second apart, as an untouched window draws them: the creature shows its
// next frame in each.
void RunFrames(benchmark::State& state, bool tapping, int64_t frame_us = 16'667) {
  Target target(540, 960);
  if (!target.ok) {
    state.SkipWithError("SDL could not start a software renderer");
    return;
  }
  Scene scene;
  Layout layout;
  const Viewport vp = Viewport::Fit(540, 960);
  size_t painted = 0, built = 0;
  double pixels = 0;
  scene.engine.SetDrawHook([&] {
    built += layout.Refresh(scene.engine) ? 1 : 0;
    const auto& rects = target.draw->Draw(layout, vp, DrawState{}, false);
    painted += rects.size();
    for (const SDL_Rect& r : rects) pixels += static_cast<double>(r.w) * r.h;
    SDL_RenderFlush(target.renderer);
  });
  Button* tap = scene.refs.panels[0]->Find("Picture/TapArea")->GetComponent<Button>();
  scene.engine.RunFrame(0);
  int frame = 0;
  for (auto _ : state) {
    if (tapping && ++frame % 3 == 0) tap->Click();
    scene.engine.RunFrame(frame_us);
  }
  scene.engine.SetDrawHook(nullptr);
  state.counters["rects_per_frame"] =
      benchmark::Counter(static_cast<double>(painted), benchmark::Counter::kAvgIterations);
  state.counters["share_painted"] = benchmark::Counter(pixels / (540.0 * 960), benchmark::Counter::kAvgIterations);
  state.counters["layouts_per_frame"] =
      benchmark::Counter(static_cast<double>(built), benchmark::Counter::kAvgIterations);
}
void BM_EngineOnly(benchmark::State& state) {
  Scene scene;
  scene.engine.RunFrame(0);
  for (auto _ : state) scene.engine.RunFrame(16'667);
}
BENCHMARK(BM_EngineOnly)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
void BM_MovingFrame(benchmark::State& state) { RunFrames(state, true); }
void BM_RestingFrame(benchmark::State& state) { RunFrames(state, false); }
void BM_AnimatingFrame(benchmark::State& state) { RunFrames(state, false, 250'000); }
BENCHMARK(BM_MovingFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_RestingFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_AnimatingFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// One sound-device buffer (2048 frames): the music loop alone at the
// device's rate (Arg 0), or at another pitch with a tap sound over it (1).
void BM_MixBuffer(benchmark::State& state) {
  std::vector<float> wave(44100 * 4);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = 0.3f * std::sin(static_cast<float>(i) * 0.05f);
  AudioClip music, tap;
  music.SetSamples(wave);
  tap.SetSamples(std::vector<float>(wave.begin(), wave.begin() + 4000));
  std::vector<MixVoice> voices{{music.samples.data(), music.samples.size(), 0, 1, 0.6f, true}};
  if (state.range(0) == 1) {
    voices[0].step = 48000.0 / 44100;
    voices.push_back({tap.samples.data(), tap.samples.size(), 0, 1.12, 1, true});
  }
  std::vector<int16_t> out(2048);
  for (auto _ : state) {
    MixVoices(voices, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MixBuffer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace clicker
