#pragma once
// The real game scene on a MemoryStore and the engine's virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ads/ad_initialize.h"
#include "ads/ad_show.h"
#include "base/random.h"
#include "core/buff.h"
#include "core/engine_clicker.h"
#include "core/level_panel.h"
#include "core/level_system.h"
#include "engine/analytics.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "scenes/game_scene.h"
#include "services/simulated_mediation.h"
#include "store/memory_store.h"
#include "text/texts.h"
#include "ui/sys_notification.h"

namespace clicker::testing_game {

class GameTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ads.reset();
    engine.reset();
  }

  // Builds the game scene on the same store, as a launch of the game does,
  // with a simulated advertising provider of adOptions. Awake has run; Start
  // runs with the first frame.
  void Launch(uint64_t seed = 1) {
    ads.reset();
    engine.reset();
    random = std::make_unique<Random>(seed);
    engine = std::make_unique<Engine>(EngineServices{&store, &analytics, random.get()});
    ads = std::make_unique<SimulatedMediation>(*engine, seed, adOptions);
    engine->SetMediation(ads.get());
    built = &RegisterScenes(*engine);
    engine->LoadScene(texts::SceneGame());
    scene = *built;
  }
  // Launches and runs the first frame, so every Start has run.
  void LaunchAndStart(uint64_t seed = 1) {
    Launch(seed);
    Step(1);
  }
  // Frames of exactly one fixed step each.
  void Step(int fixed_steps) { engine->StepFrames(fixed_steps, 0.02); }

  int Get(const std::string& key) const { return store.GetInt(key, 0); }
  void Set(const std::string& key, int value) { store.SetInt(key, value); }
  int Coins() const { return Get(texts::KeyCoins()); }

  // A store that has seen its first launch, ready for values set before a launch.
  void Install() {
    Launch();
    engine.reset();
  }

  Buff& buff(int level) { return *scene.buffs[static_cast<size_t>(level)]; }
  EngineClicker& clicker(int level) { return *scene.clickers[static_cast<size_t>(level)]; }
  GameObject& panel(int level) { return *scene.panels[static_cast<size_t>(level)]; }
  GameObject* part(int level, panel::ChildPath slot) { return panel::Part(&panel(level), slot); }
  std::string label(int level, panel::ChildPath slot) { return part(level, slot)->GetComponent<Text>()->text; }
  Button& AdButton(int level, panel::ChildPath slot) { return *part(level, slot)->GetComponent<Button>(); }
  bool hitting(int level) { return buff(level).IsInvoking(&Buff::HitEnemy); }

  MemoryStore store;
  RecordingAnalytics analytics;
  std::unique_ptr<Random> random;
  std::unique_ptr<Engine> engine;
  SimulatedMediation::Options adOptions;  // set before Launch
  std::unique_ptr<SimulatedMediation> ads;
  GameSceneRefs scene;                   // as built at the launch
  const GameSceneRefs* built = nullptr;  // as the engine built it last
};

}  // namespace clicker::testing_game
