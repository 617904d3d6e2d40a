// The clicker core on the virtual clock.
//
// Goals: one tap (AttackEnemy with its coin, store updates and labels) under
// 2 us median; 1,000 taps in one frame followed by a second of frames with no
// frame over 16 ms and every coin gone after 1 s; an hour of game time of the
// whole game scene, every level open, under 0.5 s of wall time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "core/engine_clicker.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "scenes/game_scene.h"
#include "store/memory_store.h"
#include "text/texts.h"

namespace clicker {
namespace {

constexpr double kFrame = 1.0 / 60;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The game scene of a player past the first run, started.
struct Game {
  explicit Game(int current_level = 0) {
    {
      Engine first{EngineServices{&store}};
      RegisterScenes(first);
      first.LoadScene(texts::SceneGame());
    }
    store.SetInt(texts::KeyCurrentLevel(), current_level);
    engine = std::make_unique<Engine>(EngineServices{&store});
    const GameSceneRefs& built = RegisterScenes(*engine);
    engine->LoadScene(texts::SceneGame());
    scene = built;
    engine->Advance(1.0, kFrame);
  }
  EngineClicker& clicker() { return *scene.clickers[0]; }
  GameObject& spawn() { return *clicker().SpawnCoin; }

  MemoryStore store;
  std::unique_ptr<Engine> engine;
  GameSceneRefs scene;
};

// Arg: taps between two clean-ups, i.e. how many coins fly at most.
void BM_AttackEnemy(benchmark::State& state) {
  Game game;
  const int64_t batch = state.range(0);
  int64_t in_batch = 0;
  for (auto _ : state) {
    game.clicker().AttackEnemy();
    if (++in_batch == batch) {
      state.PauseTiming();
      game.engine->Advance(1.05, kFrame);  // the coins land and go
      in_batch = 0;
      state.ResumeTiming();
    }
  }
  state.counters["coins_alive_at_end"] = game.spawn().ChildCount();
}
BENCHMARK(BM_AttackEnemy)->Arg(16)->Arg(1000)->Unit(benchmark::kNanosecond);

// 1,000 taps arrive in one frame (as input events), then a second of frames.
void BM_ThousandTapsThenASecond(benchmark::State& state) {
  Game game;
  double worst = 0, taps_frame = 0, destroy_frame = 0;
  int coins_left = 0;
  for (auto _ : state) {
    game.engine->Post([&game] {
      for (int i = 0; i < 1000; ++i) game.clicker().AttackEnemy();
    });
    for (int frame = 0; frame <= 60; ++frame) {
      const int before = game.spawn().ChildCount();
      auto start = Clock::now();
      game.engine->RunFrame(static_cast<int64_t>(kFrame * 1e6 + 0.5));
      const double ms = MsSince(start);
      worst = std::max(worst, ms);
      if (frame == 0) taps_frame = std::max(taps_frame, ms);
      if (before > 0 && game.spawn().ChildCount() == 0) destroy_frame = std::max(destroy_frame, ms);
      if (frame == 60) coins_left = std::max(coins_left, game.spawn().ChildCount());
    }
  }
  state.counters["max_frame_ms"] = worst;
  state.counters["taps_frame_ms"] = taps_frame;
  state.counters["destroy_frame_ms"] = destroy_frame;
  state.counters["coins_left_after_1s"] = coins_left;
}
BENCHMARK(BM_ThousandTapsThenASecond)->Unit(benchmark::kMillisecond);

// One hour of game time at 60 frames a second, every level open: idle income
// on six gold levels, six enemies hit every second, the play-time counter.
void BM_OneHourAllLevelsOpen(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto game = std::make_unique<Game>(11);
    const int coins = game->store.GetInt(texts::KeyCoins(), 0);
    state.ResumeTiming();
    game->engine->Advance(3600.0, kFrame);
    state.PauseTiming();
    state.counters["coins_per_hour"] = game->store.GetInt(texts::KeyCoins(), 0) - coins;
    state.counters["level1_damage_per_hour"] = 225000 - game->store.GetInt(texts::KeyEnemyHealth(1), 0);
    game.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OneHourAllLevelsOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace clicker
