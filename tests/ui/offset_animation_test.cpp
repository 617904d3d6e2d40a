// Animators started one after another on the engine's virtual clock, and
// the game scene's creatures coming to life panel by panel.
#include "ui/offset_animation.h"

#include <gtest/gtest.h>

#include "core/game_fixture.h"
#include "engine/ui/animation.h"

namespace clicker {
namespace {

TEST(OffsetAnimation, ThreeAnimatorsComeOnAtOneOneAndAHalfAndTwoSeconds) {
  Engine engine;
  GameObject& root = engine.CreateObject("Root");
  auto& offset = root.AddComponent<OffsetAnimation>();
  offset.startDelay = 1;
  offset.delay = 0.5f;
  std::vector<Animator*> animators;
  for (const char* name : {"A", "B", "C"}) {
    GameObject& child = engine.CreateObject(name, &root);
    animators.push_back(&child.AddComponent<Animator>());
    engine.CreateObject("Inner", &child);  // a grandchild without an animator changes nothing
  }
  auto on = [&] {
    int n = 0;
    for (Animator* a : animators) {
      EXPECT_EQ(a->enabled(), a->gameObject().activeSelf()) << a->gameObject().name();
      n += a->enabled() && a->gameObject().activeSelf();
    }
    return n;
  };
  engine.StepFrames(1, 0.02);  // Start
  EXPECT_EQ(offset.controllers, animators) << "in hierarchy order";
  EXPECT_EQ(on(), 0);
  // Game time in fixed steps of 20 ms; each check a step before and a step after.
  const struct {
    double until;
    int expected;
  } timeline[] = {{0.98, 0}, {1.02, 1}, {1.48, 1}, {1.52, 2}, {1.98, 2}, {2.02, 3}, {4.0, 3}};
  for (const auto& [until, expected] : timeline) {
    while (engine.time() < until - 1e-6) engine.StepFrames(1, 0.02);
    EXPECT_EQ(on(), expected) << "at " << engine.time() << " s";
  }
}

TEST(OffsetAnimation, AnInactiveDescendantIsLeftOut) {
  Engine engine;
  GameObject& root = engine.CreateObject("Root");
  root.AddComponent<OffsetAnimation>();
  GameObject& shown = engine.CreateObject("Shown", &root);
  shown.AddComponent<Animator>();
  GameObject& hidden = engine.CreateObject("Hidden", &root);
  hidden.AddComponent<Animator>();
  hidden.SetActive(false);
  engine.StepFrames(1, 0.02);
  engine.StepFrames(5, 0.02);
  EXPECT_EQ(root.GetComponent<OffsetAnimation>()->controllers.size(), 1u);
  EXPECT_TRUE(shown.activeSelf());
  EXPECT_FALSE(hidden.activeSelf()) << "never in the list, never switched on";
}

class CreaturesStartTest : public testing_game::GameTest {};

TEST_F(CreaturesStartTest, TheCreaturesOfTheGameSceneComeToLifeOnePanelAfterAnother) {
  LaunchAndStart();
  auto alive = [&](int level) { return part(level, panel::kLayerFront)->activeInHierarchy(); };
  EXPECT_FALSE(alive(0));
  int last_alive = -1;
  for (int step = 0; step < 200; ++step) {
    Step(1);
    int n = 0;
    while (n < kLevelCount && alive(n)) ++n;
    for (int level = n; level < kLevelCount; ++level)
      EXPECT_FALSE(alive(level)) << "level " << level << " before " << n;
    EXPECT_GE(n - 1, last_alive);
    last_alive = n - 1;
  }
  EXPECT_EQ(last_alive, kLevelCount - 1) << "all of them by 4 s";
}

// Lair 1 beaten before the start, lair 11 at its first hit (1 s), while its
// turn (about 2 s) is still to come: both stay still, darkened.
TEST_F(CreaturesStartTest, ABeatenMonsterStaysStillThroughTheStaggeredStart) {
  Install();
  Set(texts::KeyCurrentLevel(), 11);
  Set(texts::KeyEnemyHealth(1), 0);
  Set(texts::KeyEnemyHealth(11), 1);
  LaunchAndStart();
  Step(60);
  ASSERT_EQ(buff(11).Health, 0);
  ASSERT_FALSE(part(11, panel::kLayerFront)->activeInHierarchy()) << "its turn has not come yet";
  Step(150);
  for (int level : {1, 11})
    for (panel::ChildPath layer : {panel::kLayerBack, panel::kLayerFront}) {
      GameObject* obj = part(level, layer);
      EXPECT_TRUE(obj->activeInHierarchy()) << "level " << level << ": the darkened layer shows";
      EXPECT_FALSE(obj->GetComponent<Animator>()->enabled()) << "level " << level;
    }
  EXPECT_TRUE(part(5, panel::kLayerFront)->GetComponent<Animator>()->enabled()) << "the living ones move";
}

}  // namespace
}  // namespace clicker
