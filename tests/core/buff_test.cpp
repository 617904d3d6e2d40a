// Level panels over time: idle income on the fixed step, the enemy's hits,
// beating it, and what survives a restart.
#include <vector>

#include "base/log.h"
#include "core/game_fixture.h"
#include "core/payout_hooks.h"
#include "engine/ui/animation.h"
#include "engine/ui/image.h"
#include "payout/promo_code.h"

namespace clicker::testing_game {
namespace {

// The accumulator restarts at 0 when it pays, so each payment takes the
// first whole number of 0.02 s steps whose float sum reaches Sec: 2.0 needs
// 101 (100 steps sum to just under 2), 0.25 needs 13.
TEST_F(GameTest, IdleIncomeComesEveryWholeNumberOfFixedSteps) {
  struct Case {
    int minusSec;
    float sec;
    int steps;
  };
  for (Case c : {Case{0, 2.0f, 101}, Case{50, 0.25f, 13}, Case{1, 1.965f, 99}}) {
    store.DeleteAll();
    Install();
    Set(texts::KeyAdWatchedMinusSec(0), c.minusSec);
    LaunchAndStart();
    ASSERT_FLOAT_EQ(buff(0).Sec, c.sec);
    std::vector<int> gaps;  // fixed steps between payments
    int last = -1, before = Coins();
    for (int i = 0; i < 5 * c.steps + 1; ++i) {
      Step(1);
      if (Coins() == before) continue;
      if (last >= 0) gaps.push_back(i - last);
      last = i;
      before = Coins();
    }
    ASSERT_GE(gaps.size(), 3u) << c.sec;
    for (int gap : gaps) EXPECT_EQ(gap, c.steps) << "Sec " << c.sec;
  }
}

// A resting window takes the steps a panel calls quiet later, together: the
// step after them must be the one that pays, and none of them may pay.
TEST_F(GameTest, TheQuietFixedStepsAreThoseBeforeEachPayment) {
  for (int minusSec : {0, 50}) {
    store.DeleteAll();
    Install();
    Set(texts::KeyAdWatchedMinusSec(0), minusSec);
    LaunchAndStart();
    int payments = 0;
    for (int i = 0; i < 300; ++i) {
      const int quiet = buff(0).QuietFixedSteps();
      const int before = Coins();
      Step(1);
      const bool paid = Coins() != before;
      payments += paid;
      ASSERT_EQ(paid, quiet == 0) << "Sec " << buff(0).Sec << ", step " << i << ", quiet " << quiet;
    }
    EXPECT_GE(payments, 2);
  }
  // Closed levels and paused income never pay by themselves.
  EXPECT_EQ(buff(2).QuietFixedSteps(), Component::kQuietForever);
  buff(0).WaitAds = true;
  EXPECT_EQ(buff(0).QuietFixedSteps(), Component::kQuietForever);
}

TEST_F(GameTest, IdlePaymentIsTheLevelsGoldAutoAndOnlyOpenGoldLevelsPay) {
  Install();
  Set(texts::KeyAdWatchedPlusGoldAuto(0), 4);  // GoldAuto 5
  LaunchAndStart();
  Step(101);
  EXPECT_EQ(Coins(), 5);
  EXPECT_FALSE(buff(2).Activate);
  EXPECT_EQ(buff(2).ValueTime, 0);
}

TEST_F(GameTest, WaitAdsPausesIncomeAndHits) {
  Install();
  Set(texts::KeyCurrentLevel(), 1);
  LaunchAndStart();
  for (int level : {0, 1}) buff(level).WaitAds = true;
  engine->Advance(5);
  EXPECT_EQ(Coins(), 0);
  EXPECT_EQ(buff(1).Health, 225000);
  EXPECT_TRUE(hitting(1));  // the timer keeps running
  for (int level : {0, 1}) buff(level).WaitAds = false;
  engine->Advance(1);
  EXPECT_EQ(buff(1).Health, 225000 - 5);
}

// From a fresh save: level 0 pays, level 1 waits for level 0's quota, then
// its enemy loses its damage once a second, and its health survives a restart.
TEST_F(GameTest, FreshSaveThroughTheFirstQuotaAndARestart) {
  LaunchAndStart();
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 0);
  EXPECT_TRUE(buff(0).Activate);
  EXPECT_EQ(label(0, panel::kWatchCount), "0/5");
  engine->Advance(10);
  EXPECT_GT(Coins(), 0);
  EXPECT_EQ(buff(1).Health, 225000);
  EXPECT_EQ(label(1, panel::kHealth), "225000");
  EXPECT_FALSE(hitting(1));

  Set(texts::KeyAdWatchedPlusGold(0), 3);
  Set(texts::KeyAdWatchedMinusSec(0), 2);
  buff(0).CheckAdsCount(0);
  const int64_t opened = engine->gameTimeUs();
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 1);
  EXPECT_EQ(buff(0).Gold, 4);

  engine->Advance(0.99);
  EXPECT_EQ(buff(1).Health, 225000);
  engine->Advance(0.01);
  EXPECT_EQ(engine->gameTimeUs() - opened, 1'000'000);
  EXPECT_EQ(buff(1).Health, 225000 - 5);
  engine->Advance(9);
  EXPECT_EQ(buff(1).Health, 225000 - 50);
  EXPECT_EQ(Get(texts::KeyEnemyHealth(1)), 225000 - 50);
  EXPECT_EQ(label(1, panel::kHealth), std::to_string(225000 - 50));

  Launch();  // the same save, a new run
  EXPECT_EQ(Get(texts::KeyLaunchCount()), 2);
  Step(1);
  EXPECT_EQ(buff(1).Health, 225000 - 50);
  EXPECT_EQ(label(1, panel::kHealth), std::to_string(225000 - 50));
  EXPECT_EQ(buff(0).Gold, 4);
  engine->Advance(0.99);
  EXPECT_EQ(buff(1).Health, 225000 - 50);
  engine->Advance(0.02);
  EXPECT_EQ(buff(1).Health, 225000 - 55);
}

// Each timer start adds one: two timers give two hits a second, each a whole
// second after its own start.
TEST_F(GameTest, EveryHitTimerHitsOneSecondAfterItsStartAndEverySecondAfter) {
  Install();
  Set(texts::KeyCurrentLevel(), 1);
  LaunchAndStart();  // Start runs the first timer
  engine->Advance(0.5);
  buff(1).StartHitTimer();
  engine->Advance(0.49);
  EXPECT_EQ(buff(1).Health, 225000);
  engine->Advance(0.02);  // the first timer's hit
  EXPECT_EQ(buff(1).Health, 225000 - 5);
  engine->Advance(0.48);
  EXPECT_EQ(buff(1).Health, 225000 - 5);
  engine->Advance(0.02);  // the second timer's first hit
  EXPECT_EQ(buff(1).Health, 225000 - 10);
  engine->Advance(10);
  EXPECT_EQ(buff(1).Health, 225000 - 10 - 2 * 10 * 5);
}

// A health equal to the damage is left at 0 by one hit and beaten by the next.
TEST_F(GameTest, BeatenEnemyDarkensItsPanelAndOpensTheNextGoldLevel) {
  Install();
  Set(texts::KeyCurrentLevel(), 1);
  Set(texts::KeyEnemyHealth(1), 10);
  Set(texts::KeyAdWatchedPlusDamage(1), 5);  // Damage 10
  LaunchAndStart();
  ASSERT_EQ(buff(1).Damage, 10);
  engine->Advance(1.0);
  EXPECT_EQ(buff(1).Health, 0);
  EXPECT_EQ(label(1, panel::kHealth), "0");
  EXPECT_EQ(Get(texts::KeyEnemyHealth(1)), 0);
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 1);
  EXPECT_TRUE(part(1, panel::kButtons)->activeSelf());
  EXPECT_FALSE(buff(2).Activate);

  engine->Advance(0.99);
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 1);
  engine->Advance(0.02);
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 2);
  EXPECT_TRUE(buff(2).Activate);
  EXPECT_FALSE(hitting(1));
  GameObject* layer0 = part(1, panel::kLayerBack);
  GameObject* layer1 = part(1, panel::kLayerFront);
  EXPECT_FALSE(layer0->GetComponent<Animator>()->enabled());
  EXPECT_FALSE(layer1->GetComponent<Animator>()->enabled());
  EXPECT_EQ(layer0->GetComponent<Image>()->color, (Color{0, 0, 0, 9 / 255.0f}));
  EXPECT_EQ(layer1->GetComponent<Image>()->color, (Color{0, 0, 0, 22 / 255.0f}));
  EXPECT_FALSE(part(1, panel::kHealth)->activeSelf());
  EXPECT_FALSE(part(1, panel::kHealthIcon)->activeSelf());
  EXPECT_TRUE(part(1, panel::kCreatureName)->activeSelf());
  EXPECT_FALSE(part(1, panel::kButtons)->activeSelf());
  EXPECT_FALSE(part(1, panel::kInfo)->activeSelf());
}

TEST_F(GameTest, BeatingTheEnemyStopsEveryHitTimer) {
  Install();
  Set(texts::KeyCurrentLevel(), 1);
  Set(texts::KeyEnemyHealth(1), 5);
  LaunchAndStart();
  engine->Advance(0.5);
  buff(1).StartHitTimer();
  buff(1).StartHitTimer();
  engine->Advance(1.0);  // 5 -> 0, then beaten by the next timer due
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 2);
  EXPECT_FALSE(hitting(1));
  // Nothing hits the beaten enemy again: no second opening.
  engine->Advance(5);
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 2);
}

TEST_F(GameTest, StartRestoresEachEnemyFromItsStoredHealth) {
  Install();
  Set(texts::KeyCurrentLevel(), 5);
  Set(texts::KeyEnemyHealth(1), 0);    // beaten before
  Set(texts::KeyEnemyHealth(3), 777);  // alive and open
  Set(texts::KeyEnemyHealth(7), 0);    // beaten, yet not open: shown beaten all the same
  LaunchAndStart();
  EXPECT_EQ(buff(3).Health, 777);
  EXPECT_TRUE(hitting(3));
  EXPECT_TRUE(hitting(5));
  for (int level : {1, 7}) {
    EXPECT_FALSE(hitting(level)) << level;
    EXPECT_FALSE(part(level, panel::kButtons)->activeSelf()) << level;
  }
  EXPECT_FALSE(hitting(9));  // alive but not open yet
  EXPECT_TRUE(part(3, panel::kButtons)->activeSelf());
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 5);  // start-up opens nothing
}

// An enemy left at 0 or below when the game ended, before the hit that
// would have beaten it, is beaten at the next start: the level after it
// opens, as that hit would have done, instead of staying shut for good.
class RelaunchTest : public GameTest {
 protected:
  // A normal quit: every object goes and the store is flushed. Then the
  // game starts again on the same store.
  void QuitAndRelaunch() {
    engine->Shutdown();
    LaunchAndStart();
  }
  void ExpectLevelOneBeatenAndLevelTwoOpen() {
    EXPECT_EQ(Get(texts::KeyCurrentLevel()), 2);
    EXPECT_TRUE(buff(2).Activate);
    EXPECT_FALSE(part(2, panel::kClosedCover)->activeSelf());
    EXPECT_TRUE(part(3, panel::kNextCover)->activeSelf());
    EXPECT_FALSE(part(1, panel::kButtons)->activeSelf()) << "shown beaten";
    EXPECT_FALSE(hitting(1));
    const int before = Coins();
    Step(int(buff(2).Sec / 0.02f) + 2);
    EXPECT_GE(Coins() - before, buff(2).GoldAuto) << "level 2 pays";
  }
};

TEST_F(RelaunchTest, QuitInTheSecondOfTheDefeatOpensTheNextLevelAtTheNextStart) {
  Install();
  Set(texts::KeyCurrentLevel(), 1);
  Set(texts::KeyEnemyHealth(1), 10);
  Set(texts::KeyAdWatchedPlusDamage(1), 5);  // Damage 10: one hit leaves 0
  LaunchAndStart();
  engine->Advance(1.0);
  ASSERT_EQ(Get(texts::KeyEnemyHealth(1)), 0);
  ASSERT_EQ(Get(texts::KeyCurrentLevel()), 1) << "the next hit would beat it";
  QuitAndRelaunch();
  ExpectLevelOneBeatenAndLevelTwoOpen();
  QuitAndRelaunch();  // and only once
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 2);
}

TEST_F(RelaunchTest, HealthCutBelowZeroWhileHitsArePausedOpensTheNextLevelAtTheNextStart) {
  Install();
  Set(texts::KeyCurrentLevel(), 1);
  Set(texts::KeyEnemyHealth(1), 1000);
  LaunchAndStart();
  for (int level = 0; level < kLevelCount; ++level) buff(level).WaitAds = true;  // the support panel is open
  Set(texts::KeyAdWatchedMinusHealth(1), 1);
  buff(1).ApplyGrant(AdBuffKind::MinusHealth);
  engine->Advance(3);
  ASSERT_EQ(Get(texts::KeyEnemyHealth(1)), 1000 - 2500);
  ASSERT_EQ(Get(texts::KeyCurrentLevel()), 1);
  QuitAndRelaunch();
  ExpectLevelOneBeatenAndLevelTwoOpen();
}

TEST_F(RelaunchTest, LastEnemyLeftAtZeroAsksThePayoutScreenAtTheNextStart) {
  Install();
  Set(texts::KeyCurrentLevel(), 11);
  Set(texts::KeyEnemyHealth(11), 0);
  Launch();
  struct Probe : Component, PayoutAvailability {
    int checks = 0;
    void CheckButton() override { ++checks; }
  };
  // The probe stands in for the scene's own payout screen.
  scene.gem.promoCode->gameObject().SetActive(false);
  auto& probe = engine->CreateObject("Payout").AddComponent<Probe>();
  RecordingLogSink log;
  ScopedLogSink scoped(log);
  Step(1);
  EXPECT_EQ(probe.checks, 1);
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 11);
  EXPECT_FALSE(part(11, panel::kButtons)->activeSelf());
}

TEST_F(GameTest, SetZeroHpStoresZeroAndLeavesTheRestToTheNextHit) {
  Install();
  Set(texts::KeyCurrentLevel(), 1);
  LaunchAndStart();
  buff(1).SetZeroHP();
  EXPECT_EQ(buff(1).Health, 0);
  EXPECT_EQ(Get(texts::KeyEnemyHealth(1)), 0);
  EXPECT_EQ(label(1, panel::kHealth), "225000");
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 1);
  engine->Advance(1.0);
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 2);
}

// Beaten after its next level was opened (a skip): opens nothing.
TEST_F(GameTest, EnemyBeatenAfterItsNextLevelOpenedOpensNothing) {
  Install();
  Set(texts::KeyCurrentLevel(), 2);
  Set(texts::KeyEnemyHealth(1), 0);
  Launch();
  buff(1).Health = 0;
  buff(1).CheckEnemy();
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 2);
  EXPECT_FALSE(part(1, panel::kButtons)->activeSelf());
}

struct PayoutProbe : Component, PayoutAvailability {
  int checks = 0;
  void CheckButton() override { ++checks; }
};

TEST_F(GameTest, LastEnemyBeatenStaysAtLevelElevenAndAsksThePayoutScreen) {
  Install();
  Set(texts::KeyCurrentLevel(), 11);
  Set(texts::KeyEnemyHealth(9), 5);
  Set(texts::KeyEnemyHealth(11), 60);  // Damage 30: beaten by the third hit
  LaunchAndStart();
  // The probe stands in for the scene's own payout screen.
  scene.gem.promoCode->gameObject().SetActive(false);
  auto& probe = engine->CreateObject("Payout").AddComponent<PayoutProbe>();
  RecordingLogSink log;
  ScopedLogSink scoped(log);
  engine->Advance(2.0);  // level 9 beaten: not the last enemy
  EXPECT_EQ(probe.checks, 0);
  engine->Advance(1.0);
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 11);
  EXPECT_EQ(probe.checks, 1);
  EXPECT_TRUE(log.Contains(texts::LastLevelLog()));
  EXPECT_FALSE(hitting(11));
}

TEST_F(GameTest, WithoutAPayoutScreenTheLastEnemyIsBeatenAllTheSame) {
  Install();
  Set(texts::KeyCurrentLevel(), 11);
  Set(texts::KeyEnemyHealth(11), 1);
  LaunchAndStart();
  RecordingLogSink log;
  ScopedLogSink scoped(log);
  engine->Advance(2.0);
  EXPECT_EQ(buff(11).Health, 0);
  EXPECT_FALSE(part(11, panel::kButtons)->activeSelf());
}

}  // namespace
}  // namespace clicker::testing_game
