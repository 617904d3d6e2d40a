// The engine on the virtual clock: how fast the idle game scene simulates,
// next to a bare loop that makes the same calls without the engine.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/engine.h"
#include "scenes/game_scene.h"
#include "store/memory_store.h"
#include "text/texts.h"

namespace clicker {
namespace {

constexpr double kFrame = 1.0 / 60;

struct IdleGame {
  IdleGame() {
    RegisterScenes(engine);
    engine.LoadScene(texts::SceneGame());
    engine.Advance(5.0, kFrame);  // past start-up: unused callbacks have dropped out
  }
  MemoryStore store;
  Engine engine{EngineServices{&store}};
};

// Iterations per second = simulated game seconds per wall second.
void BM_IdleGameScene(benchmark::State& state) {
  IdleGame game;
  uint64_t calls_before = game.engine.callbackCount();
  for (auto _ : state) game.engine.Advance(1.0, kFrame);
  state.counters["sim_s_per_wall_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["calls_per_sim_s"] =
      static_cast<double>(game.engine.callbackCount() - calls_before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IdleGameScene)->Unit(benchmark::kMicrosecond);

struct Noop {
  virtual ~Noop() = default;
  virtual void Call() { ++count; }
  int64_t count = 0;
};

// The same game callbacks, called straight from vectors, plus one trivial
// virtual call for each timed call or routine step the engine made.
void BM_BareLoopSameCalls(benchmark::State& state) {
  IdleGame game;
  std::vector<Component*> updates, fixed;
  for (Component* c : game.engine.FindObjectsOfType<Component>()) {
    if (c->wantsUpdate()) updates.push_back(c);
    if (c->wantsFixedUpdate()) fixed.push_back(c);
  }
  uint64_t before = game.engine.callbackCount();
  game.engine.Advance(1.0, kFrame);
  const int64_t frames = 60, steps = 50;
  int64_t others = static_cast<int64_t>(game.engine.callbackCount() - before) -
                   frames * static_cast<int64_t>(updates.size()) - steps * static_cast<int64_t>(fixed.size());
  if (others < 0) others = 0;
  std::vector<std::unique_ptr<Noop>> noops;
  for (int i = 0; i < 16; ++i) noops.push_back(std::make_unique<Noop>());
  for (auto _ : state) {
    for (int64_t f = 0; f < frames; ++f)
      for (Component* c : updates) c->Update();
    for (int64_t s = 0; s < steps; ++s)
      for (Component* c : fixed) c->FixedUpdate();
    for (int64_t i = 0; i < others; ++i) noops[static_cast<size_t>(i) % noops.size()]->Call();
    benchmark::ClobberMemory();
  }
  state.counters["sim_s_per_wall_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["calls_per_sim_s"] = static_cast<double>(frames * static_cast<int64_t>(updates.size()) +
                                                          steps * static_cast<int64_t>(fixed.size()) + others);
}
BENCHMARK(BM_BareLoopSameCalls)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace clicker
