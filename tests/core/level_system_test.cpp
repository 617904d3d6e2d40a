// Level progression: the looks of the twelve panels, opening, skipping.
#include <string>

#include "base/log.h"
#include "core/game_fixture.h"

namespace clicker::testing_game {
namespace {

// Checks how the stored current level decides which panels look open, next or closed, and what
// opening and skipping change. Looks folds the visible covers into one letter per panel, so a
// whole state compares as a twelve-letter string. LaunchAt prepares a store, sets the level and
// starts the game on it.
class LevelsTest : public GameTest {
 protected:
  // One letter per panel: O open, N next, C closed (from the covers shown).
  std::string Looks() {
    std::string out;
    for (int level = 0; level < kLevelCount; ++level) {
      GameObject& p = panel(level);
      // The two kinds of panel are told apart by child count; a gold panel has a single cover and
      // so never shows N.
      if (p.ChildCount() == panel::kGoldChildCount) {
        out += part(level, panel::kClosedCover)->activeSelf() ? 'C' : 'O';
      } else {
        bool next = part(level, panel::kNextCover)->activeSelf();
        bool lock = part(level, panel::kLockCover)->activeSelf();
        // A question mark means both covers are up at once, which matches no expected string.
        out += next ? (lock ? '?' : 'N') : (lock ? 'C' : 'O');
      }
    }
    return out;
  }
  LevelSystem& levels() { return *scene.levelSystem; }
  void LaunchAt(int current) {
    // The first run stores current level 0, so it must be over before the wanted level is set.
    Install();
    Set(texts::KeyCurrentLevel(), current);
    LaunchAndStart();
  }
};

TEST_F(LevelsTest, LooksFollowTheStoredCurrentLevelAtStart) {
  struct Case {
    int current;
    const char* looks;
  };
  // With 6, levels 0 to 6 are open and enemy level 7 is next. With 1, the following level 2 is
  // gold, so it simply stays closed.
  for (Case c : {Case{0, "ONCCCCCCCCCC"}, Case{1, "OOCCCCCCCCCC"}, Case{6, "OOOOOOONCCCC"}, Case{10, "OOOOOOOOOOON"},
                 Case{11, "OOOOOOOOOOOO"}}) {
    store.DeleteAll();
    LaunchAt(c.current);
    EXPECT_EQ(Looks(), c.looks) << c.current;
  }
  EXPECT_TRUE(buff(10).Activate);
}

TEST_F(LevelsTest, FreshInstallShowsLevelZeroOpenAndLevelOneNext) {
  LaunchAndStart();
  EXPECT_EQ(Looks(), "ONCCCCCCCCCC");
  EXPECT_TRUE(buff(0).Activate);
  EXPECT_FALSE(buff(2).Activate);
}

TEST_F(LevelsTest, OpeningAnEnemyLevelLeavesItsHitsToTheCaller) {
  LaunchAndStart();
  levels().OpenLevel();
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 1);
  EXPECT_EQ(Looks(), "OOCCCCCCCCCC");
  EXPECT_FALSE(hitting(1));
  EXPECT_FALSE(buff(2).Activate);
}

TEST_F(LevelsTest, OpeningAGoldLevelStartsItsIncomeAndMarksTheNextEnemy) {
  LaunchAt(1);
  levels().OpenLevel();
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 2);
  EXPECT_EQ(Looks(), "OOONCCCCCCCC");
  EXPECT_TRUE(buff(2).Activate);
  const int before = Coins();
  // Enough 0.02 s steps for one income period, plus two to absorb rounding.
  Step(int(buff(2).Sec / 0.02f) + 2);
  // At least, not exactly: level 0 is active too and may pay in the same span.
  EXPECT_GE(Coins() - before, buff(2).GoldAuto);
}

TEST_F(LevelsTest, OpeningPastTheLastLevelOnlyLogs) {
  LaunchAt(11);
  // Installed after the launch, so the single line expected below can only come from OpenLevel.
  RecordingLogSink log;
  ScopedLogSink scoped(log);
  const auto before = store.Snapshot();
  levels().OpenLevel();
  EXPECT_EQ(store.Snapshot(), before);
  EXPECT_EQ(Looks(), "OOOOOOOOOOOO");
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].text, texts::LastLevelLog());
}

TEST_F(LevelsTest, CloseLevelsClosesAllButLevelZeroAndMarksLevelOneNext) {
  LaunchAt(11);
  levels().CloseLevels();
  EXPECT_EQ(Looks(), "ONCCCCCCCCCC");
  // Only the looks change; the stored progress stays.
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 11);
}

TEST_F(LevelsTest, SkipOpensTheNextLevelAndStartsItsHits) {
  LaunchAndStart();
  levels().SkipLevel();
  EXPECT_EQ(Get(texts::KeySkipLevelCount()), 1);
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 1);
  EXPECT_EQ(Looks(), "OOCCCCCCCCCC");
  engine->Advance(1.0);
  // One second brings one hit of 5: 225000 becomes 224995.
  EXPECT_EQ(buff(1).Health, 225000 - 5);
}

// At the last level the skip is refused, yet level 11 gets one more timer:
// two hits a second.
TEST_F(LevelsTest, SkipAtTheLastLevelAddsAHitTimerToIt) {
  LaunchAt(11);
  RecordingLogSink log;
  ScopedLogSink scoped(log);
  levels().SkipLevel();
  EXPECT_EQ(Get(texts::KeySkipLevelCount()), 1);
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 11);
  EXPECT_TRUE(log.Contains(texts::LastLevelLog()));
  engine->Advance(3.0);
  // Two timers for 3 s at 30 a hit take 180, leaving 2999820.
  EXPECT_EQ(buff(11).Health, 3000000 - 2 * 3 * 30);
}

// A damaged save must not take the game down.
TEST_F(LevelsTest, CurrentLevelOutOfRangeTouchesNoPanelThatIsNotThere) {
  RecordingLogSink log;
  ScopedLogSink scoped(log);
  LaunchAt(-3);
  EXPECT_EQ(Looks(), "OCCCCCCCCCCC");  // nothing to open: the scene's looks stay
  levels().OpenLevel();
  levels().SkipLevel();
  // Both calls still raise the number by one each: -3, -2, -1.
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), -1);
  store.DeleteAll();
  LaunchAt(40);
  EXPECT_EQ(Looks(), "OOOOOOOOOOOO");
  levels().SkipLevel();
  // Past the end the skip is refused, so the number stays at 40.
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 40);
}

}  // namespace
}  // namespace clicker::testing_game
