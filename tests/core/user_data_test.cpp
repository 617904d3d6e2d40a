// First run, launch counting, the coin balance and play time.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "base/clock.h"
#include "base/random.h"
#include "core/enemy_ai.h"
#include "core/level_panel.h"
#include "core/user_data.h"
#include "engine/analytics.h"
#include "engine/ui/text.h"
#include "scenes/game_scene.h"
#include "store/memory_store.h"
#include "text/texts.h"

namespace clicker {
namespace {

// Runs the game scene on a caller's store with a fixed clock and seed, to check what a first run
// writes, what later launches keep, and how the balance, play time and enemy roster behave. The
// store outlives each Launch, so building a second one on it acts as a restart. Services are
// declared before the engine that holds pointers to them, so they are built first and destroyed
// last. The scene references are copied only after LoadScene has built the scene.
struct Launch {
  explicit Launch(MemoryStore& store, int64_t utc_us = 1'798'585'248'000'000)
      : clock(0, utc_us), random(7), engine(EngineServices{&store, &analytics, &random, &clock}) {
    const GameSceneRefs& built = RegisterScenes(engine);
    engine.LoadScene(texts::SceneGame());
    scene = built;
  }
  FakeWallClock clock;
  RecordingAnalytics analytics;
  Random random;
  Engine engine;
  GameSceneRefs scene;
};

TEST(UserData, FirstRunWritesTheStartValuesOnce) {
  MemoryStore store;
  {
    Launch first(store);  // 2026-12-29 23:00:48 UTC
    // One frame lets the Start methods run before the label is read.
    first.engine.StepFrames(1, 0.02);
    EXPECT_EQ(first.scene.coinLabel->text, "0");
  }
  // The first game is destroyed by now, so these values come from the store alone.
  EXPECT_EQ(store.GetInt(texts::KeyInitialized()), 1);
  EXPECT_EQ(store.GetInt(texts::KeyLaunchCount()), 1);
  EXPECT_EQ(store.GetInt(texts::KeyLaunchCountSinceClear()), 1);
  EXPECT_EQ(store.GetInt(texts::KeyCoins()), 0);
  EXPECT_EQ(store.GetInt(texts::KeyCurrentLevel()), 0);
  const int ids[] = {0, 1, 3, 4, 7, 15, 18, 26, 31, 41, 45, 53};
  for (int slot = 0; slot < 12; ++slot) EXPECT_EQ(store.GetInt(texts::KeyEnemyId(slot)), ids[slot]);
  // Only odd levels carry health, since those are the enemy levels.
  const std::pair<int, int> health[] = {{1, 225000}, {3, 500000},  {5, 725000},
                                        {7, 825000}, {9, 1500000}, {11, 3000000}};
  for (auto [level, hp] : health) EXPECT_EQ(store.GetInt(texts::KeyEnemyHealth(level)), hp);
  EXPECT_EQ(store.GetString(texts::KeyMusicSetting()), texts::MusicOnValue());
  EXPECT_EQ(store.GetString(texts::KeyFirstLaunchDate()), "2026-12-29 23:00:48");
  std::string name = store.GetString(texts::KeyPlayerName());
  EXPECT_TRUE(std::regex_match(name, std::regex(texts::PlayerNamePrefix() + "[1-9][0-9]{5}"))) << name;
  // Together with the pattern this limits the number to 100000 through 999998.
  EXPECT_NE(name, texts::PlayerNamePrefix() + "999999");

  auto before = store.Snapshot();
  store.SetInt(texts::KeyCoins(), 42);  // play happened
  // The clock differs from the first launch, so a first-launch date written again would show up in
  // the comparison.
  Launch second(store, 1'900'000'000'000'000);
  auto after = store.Snapshot();
  for (auto& [key, value] : before) {
    // Two counters rise with each launch, and the coins were changed by hand above; the rest must
    // be identical.
    if (key == texts::KeyLaunchCount() || key == texts::KeyLaunchCountSinceClear() || key == texts::KeyCoins())
      continue;
    EXPECT_EQ(after[key], value) << key;
  }
  EXPECT_EQ(store.GetInt(texts::KeyCoins()), 42);
  EXPECT_EQ(store.GetInt(texts::KeyLaunchCount()), 2);
  EXPECT_EQ(store.GetInt(texts::KeyLaunchCountSinceClear()), 2);
}

TEST(UserData, BalanceAndLabel) {
  MemoryStore store;
  Launch game(store);
  UserData& user = *game.scene.userData;
  user.CurrencyPlus(5);
  EXPECT_EQ(game.scene.coinLabel->text, "5");
  user.CurrencyMinus(12);  // no balance check: the label shows the debt
  EXPECT_EQ(store.GetInt(texts::KeyCoins()), -7);
  EXPECT_EQ(game.scene.coinLabel->text, "-7");
  // Far past the 32-bit range the balance stops at the edge instead of wrapping.
  store.SetInt(texts::KeyCoins(), 2'147'483'000);
  // 2147483000 + 1000000 is 2148483000, above the maximum of 2147483647.
  user.CurrencyPlus(1'000'000);
  EXPECT_EQ(store.GetInt(texts::KeyCoins()), 2'147'483'647);
  // Plain decimal digits, however large: grouping and 1.2M are the view's.
  EXPECT_EQ(game.scene.coinLabel->text, "2147483647");
  store.SetInt(texts::KeyCoins(), 1'250'000);
  // Writing the store directly does not touch the label; this call brings it up to date.
  user.UpdateCurrency();
  EXPECT_EQ(game.scene.coinLabel->text, "1250000");
}

TEST(UserData, PlayTimeTicksEverySecondWithEvents) {
  MemoryStore store;
  Launch game(store);
  game.engine.Advance(0.99, 0.01);
  EXPECT_EQ(store.GetInt(texts::KeyTimePlayed()), 0);
  // The total is now 4.01 s, so the ticks at 1, 2, 3 and 4 s have passed. The small excess keeps
  // rounding in the 0.01 s steps from losing the last one.
  game.engine.Advance(3.02, 0.01);
  EXPECT_EQ(store.GetInt(texts::KeyTimePlayed()), 4);
  // The analytics events carry the store keys as their names, one of each per tick.
  EXPECT_EQ(game.analytics.Count(texts::KeyTimePlayed()), 4u);
  EXPECT_EQ(game.analytics.Count(texts::KeyCoins()), 4u);
}

// A value of another type is a damaged save: the game stops at the read
// instead of taking the default and writing over it (a float Initialized
// would rerun the first run and wipe the progress).
TEST(UserData, AValueOfAnotherTypeStopsTheGameInsteadOfBeingReset) {
  for (const std::string& key : {texts::KeyInitialized(), texts::KeyCoins()}) {
    SCOPED_TRACE(key);
    MemoryStore store;
    {
      Launch first(store);
      first.engine.StepFrames(1, 0.02);
    }
    store.SetInt(texts::KeyCoins(), 1234);
    // Written after the coins on purpose: when the key under test is the coins, the float has to
    // replace the 1234. For the other key, the 1234 stands for progress that must survive.
    store.SetFloat(key, 1.0f);
    const auto before = store.Snapshot();
    // The block covers both construction and the first frame, so the damaged read may throw in
    // either.
    try {
      Launch game(store);
      game.engine.StepFrames(1, 0.02);
      ADD_FAILURE() << "the game went on";
    } catch (const StoreError& e) {
      EXPECT_TRUE(e.damaged());
      // The message must give the key in quotes, so a log tells which value is damaged.
      EXPECT_NE(std::string(e.what()).find("\"" + key + "\""), std::string::npos) << e.what();
    }
    auto after = store.Snapshot();
    // The damaged value itself is left as it was, neither converted nor replaced by a default.
    EXPECT_EQ(after.at(key), StoredValue(1.0f));
    for (auto& [k, value] : before) {
      // A launch may be counted before the damaged value is read, so these two may differ.
      if (k == texts::KeyLaunchCount() || k == texts::KeyLaunchCountSinceClear()) continue;
      EXPECT_EQ(after.at(k), value) << k;
    }
  }
}

TEST(EnemyRoster, FreshInstallShowsTheFixedChoice) {
  MemoryStore store;
  Launch game(store);
  const int ids[] = {0, 1, 3, 4, 7, 15, 18, 26, 31, 41, 45, 53};
  // The fixed ids go up to 53, so the roster must be long enough to hold them.
  ASSERT_GE(game.scene.enemyAI->Enemy.size(), 60u);
  for (int slot = 0; slot < 12; ++slot) {
    for (panel::ChildPath layer : {panel::kLayerBack, panel::kLayerFront}) {
      auto* animator = panel::Part(game.scene.panels[slot], layer)->GetComponent<Animator>();
      // Stops the test before the next line would follow a null pointer.
      ASSERT_TRUE(animator && animator->controller);
      EXPECT_EQ(animator->controller->avatar, ids[slot]) << slot;
    }
  }
}

// Repeats the draw 20 times, as a single one could avoid a repeat or the last entry by luck.
TEST(EnemyRoster, ADrawGivesTwelveDifferentEntriesNeverTheLast) {
  MemoryStore store;
  Launch game(store);
  EnemyAI& roster = *game.scene.enemyAI;
  for (int round = 0; round < 20; ++round) {
    roster.EnemyDuplicate = roster.Enemy;  // the scene reload restores the marks
    roster.SetupEnemyId();
    std::set<int> seen;
    for (int slot = 0; slot < 12; ++slot) {
      int id = store.GetInt(texts::KeyEnemyId(slot));
      // Ids are indexes, so with 60 entries the highest one allowed would be 58.
      EXPECT_LT(id, static_cast<int>(roster.Enemy.size()) - 1);
      seen.insert(id);
      auto* animator = panel::Part(game.scene.panels[slot], panel::kLayerFront)->GetComponent<Animator>();
      EXPECT_EQ(animator->controller->avatar, id);
    }
    // A set drops repeats, so twelve members mean twelve different ids.
    EXPECT_EQ(seen.size(), 12u);
  }
}

TEST(EnemyRoster, SlotsWithoutADrawableEntryKeepTheirValue) {
  MemoryStore store;
  Launch game(store);
  EnemyAI& roster = *game.scene.enemyAI;
  // An entry with HealthMax 0 in the duplicate list cannot be drawn, which is also how entries run
  // out.
  for (auto& e : roster.EnemyDuplicate) e.HealthMax = 0;
  roster.EnemyDuplicate[5].HealthMax = 1;  // one entry left to draw
  roster.SetupEnemyId();
  // Slot 0 is served first and uses up entry 5; slots 1 to 11 find nothing and keep the ids of the
  // first run.
  EXPECT_EQ(store.GetInt(texts::KeyEnemyId(0)), 5);
  const int ids[] = {0, 1, 3, 4, 7, 15, 18, 26, 31, 41, 45, 53};
  for (int slot = 1; slot < 12; ++slot) EXPECT_EQ(store.GetInt(texts::KeyEnemyId(slot)), ids[slot]);
}

TEST(EnemyRoster, AStoredIdOutsideTheRosterIsSkipped) {
  MemoryStore store;
  // Marks the store as already set up; otherwise the first run would write its own id over the one
  // set for slot 3.
  store.SetInt(texts::KeyInitialized(), 1);
  store.SetInt(texts::KeyEnemyId(3), 100000);
  Launch game(store);  // must not crash
  auto* animator = panel::Part(game.scene.panels[3], panel::kLayerBack)->GetComponent<Animator>();
  // The slot gets no controller at all, rather than that of some other entry.
  EXPECT_EQ(animator->controller, nullptr);
}

}  // namespace
}  // namespace clicker
