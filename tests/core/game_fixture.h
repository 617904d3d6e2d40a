#pragma once
// The real game scene on a MemoryStore and the engine's virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/buff.h"
#include "core/engine_clicker.h"
#include "core/keys.h"
#include "core/level_system.h"
#include "platform/analytics.h"
#include "platform/engine.h"
#include "platform/game_object.h"
#include "platform/memory_store.h"
#include "platform/random.h"
#include "platform/ui/text.h"
#include "scenes/game_scene.h"
#include "ui/text_table.h"

namespace clicker::testing_game {

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override { EngineClicker::AutoClicker = false; }
  void TearDown() override {
    engine.reset();
    EngineClicker::AutoClicker = false;
  }

  // Builds the game scene on the same store, as a launch of the game does.
  // Awake has run; Start runs with the first frame.
  void Launch(uint64_t seed = 1) {
    engine.reset();
    random = std::make_unique<Random>(seed);
    engine = std::make_unique<Engine>(EngineServices{&store, &analytics, random.get()});
    RegisterScenes(*engine);
    engine->LoadScene(T(TextId::SceneGame));
    scene = LastGameScene();
  }
  // Launches and runs the first frame, so every Start has run.
  void LaunchAndStart(uint64_t seed = 1) {
    Launch(seed);
    Step(1);
  }
  // Frames of exactly one fixed step each.
  void Step(int fixed_steps) { engine->StepFrames(fixed_steps, 0.02); }

  int Get(TextId key) const { return store.GetInt(keys::Key(key), 0); }
  int Get(TextId prefix, int n) const { return store.GetInt(keys::Key(prefix, n), 0); }
  void Set(TextId key, int value) { store.SetInt(keys::Key(key), value); }
  void Set(TextId prefix, int n, int value) { store.SetInt(keys::Key(prefix, n), value); }
  int Coins() const { return Get(TextId::KeyCoins); }

  // A store that has seen its first launch, ready for values set before a launch.
  void Install() {
    Launch();
    engine.reset();
  }

  Buff& buff(int level) { return *scene.buffs[static_cast<size_t>(level)]; }
  EngineClicker& clicker(int level) { return *scene.clickers[static_cast<size_t>(level)]; }
  GameObject& panel(int level) { return *scene.panels[static_cast<size_t>(level)]; }
  GameObject* child(int level, int a, int b = -1) {
    GameObject* c = panel(level).GetChild(a);
    return b < 0 || !c ? c : c->GetChild(b);
  }
  std::string label(int level, int a, int b) { return child(level, a, b)->GetComponent<Text>()->text; }
  bool hitting(int level) { return buff(level).IsInvoking(&Buff::HitEnemy); }

  MemoryStore store;
  RecordingAnalytics analytics;
  std::unique_ptr<Random> random;
  std::unique_ptr<Engine> engine;
  GameSceneRefs scene;
};

}  // namespace clicker::testing_game
