// Tester mode: the buttons grant at once, with no advertisement anywhere.
#include "core/cheats.h"
#include "core/game_fixture.h"
#include "engine/ui/button.h"

namespace clicker::testing_game {
namespace {

// Checks tester mode with an advertisement provider that has nothing to offer, so a grant can only
// come from the mode itself. A periodic check picks up the stored setting and raises the Cheats
// flag on the level buffs; a press then raises the request and watched counters and applies the
// reward in the same call. AllFlags reads that flag over the whole range of levels.
class CheatsTest : public GameTest {
 protected:
  CheatsTest() { adOptions.fill_rate = 0; }  // no advertisement ever loads
  bool AllFlags(bool on) {
    for (int level = 0; level < kLevelCount; ++level)
      if (buff(level).Cheats != on) return false;
    return true;
  }
};

TEST_F(CheatsTest, TurningTesterModeOnTakesAtMostThreeSecondsAndAFrameThenPressesGrantAtOnce) {
  Install();
  Set(texts::KeyCurrentLevel(), 1);
  LaunchAndStart();
  engine->Advance(6.01, 0.02);  // just past a check
  EXPECT_TRUE(AllFlags(false));
  EXPECT_FALSE(AdButton(1, panel::kMinusHealth).Click()) << "without advertisements the buttons stay off";

  Set(texts::KeyTesterMode(), 1);
  const double set_at = engine->time();
  int frames = 0;
  // 400 frames are 8 s of game time, so a flag that stays down fails the assertion below instead
  // of looping forever.
  while (!AllFlags(true) && frames < 400) {
    Step(1);
    ++frames;
  }
  ASSERT_TRUE(AllFlags(true));
  EXPECT_LE(engine->time() - set_at, 3.0 + 0.02 + 1e-6);
  EXPECT_GT(engine->time() - set_at, 2.9) << "it waits for the next check";

  const int health = buff(1).Health;
  ASSERT_TRUE(AdButton(1, panel::kMinusHealth).Click());
  EXPECT_EQ(Get(texts::KeyAdRequestsMinusHealth(1)), 1);
  EXPECT_EQ(Get(texts::KeyAdWatchedMinusHealth(1)), 1);
  EXPECT_EQ(buff(1).Health, health - 20000);
  EXPECT_EQ(Get(texts::KeyEnemyHealth(1)), health - 20000);
  ASSERT_TRUE(AdButton(0, panel::kPlusGold).Click());
  ASSERT_TRUE(AdButton(0, panel::kPlusGold).Click());
  EXPECT_EQ(Get(texts::KeyAdWatchedPlusGold(0)), 2);
  EXPECT_EQ(buff(0).Gold, 3);
  EXPECT_EQ(ads->Showing(), AdShowing::None);
  EXPECT_TRUE(ADInitialize::NameRewardAD.get().empty()) << "nothing is left pending";
}

TEST_F(CheatsTest, TesterModeAtStartIsOnFromTheFirstFrameAfterStart) {
  Install();
  Set(texts::KeyTesterMode(), 1);
  LaunchAndStart();
  // The first frame is not enough: the flags follow one frame later, without the 3 s wait.
  EXPECT_TRUE(AllFlags(false));
  Step(1);
  EXPECT_TRUE(AllFlags(true));
  EXPECT_TRUE(AdButton(0, panel::kMinusSec).interactable);
  EXPECT_FALSE(scene.cheats->BCheats);
}

}  // namespace
}  // namespace clicker::testing_game
