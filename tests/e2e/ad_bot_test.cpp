// A player who only presses buttons, from a fresh save until level 1's enemy
// is beaten: level 0's buffs open level 1, then its PlusDamage and
// MinusHealth buffs and the hits wear the enemy down. Advertisements come
// from the simulated provider with the game's default options (loads can
// fail) and are closed with the presenter's close button, on the virtual
// clock: about an hour of play in a few thousand frames.
#include <chrono>

#include "ads/ads_fixture.h"

namespace clicker::testing_game {
namespace {

TEST_F(AdsTest, ABotBeatsLevelOnesEnemyFromAFreshSaveUsingOnlyTheButtons) {
  adOptions = SimulatedMediation::Options{};
  LaunchAndStart();
  const auto wall_start = std::chrono::steady_clock::now();
  // 16 fixed steps a frame: as long as a frame may be without dropping time.
  constexpr double kFrame = 0.32;
  constexpr int kMaxFrames = static_cast<int>(3 * 3600 / kFrame);
  Button& tap = *part(0, panel::kTapArea)->GetComponent<Button>();
  Button& close_ad = *scene.adPresenter->CloseButton;
  auto beaten = [&] { return Get(texts::KeyEnemyHealth(1)) == 0 && Get(texts::KeyCurrentLevel()) >= 2; };
  auto accepted = [&] {
    for (int i = ADShow::kOfferCount; i < ADShow::kContainerChildren; ++i)
      if (Offers().GetChild(i)->activeSelf()) return true;
    return false;
  };

  int frame = 0;
  for (; frame < kMaxFrames && !beaten(); ++frame) {
    engine->StepFrames(1, kFrame);
    if (close_ad.Click() || ads->Showing() != AdShowing::None) continue;
    if (scene.supportPanel->activeSelf()) {
      // Accept the offer once its button works; close the panel afterwards.
      if (accepted())
        SupportClose().Click();
      else
        Offer(scene.adShow->CurrentIDButton).Click();
      continue;
    }
    if (frame % 4 == 0) tap.Click();
    if (Get(texts::KeyCurrentLevel()) < 1) {
      AdButton(0, panel::kPlusGold).Click();  // also makes do with an interstitial
    } else {
      const bool more_damage = Get(texts::KeyAdWatchedPlusDamage(1)) < 60;
      AdButton(1, more_damage ? panel::kPlusDamage : panel::kMinusHealth).Click();
    }
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();

  ASSERT_TRUE(beaten()) << "after " << engine->time() << " s: health " << Get(texts::KeyEnemyHealth(1))
                        << ", damage grants " << Get(texts::KeyAdWatchedPlusDamage(1)) << ", health cuts "
                        << Get(texts::KeyAdWatchedMinusHealth(1));
  EXPECT_GE(Get(texts::KeyAdWatchedPlusGold(0)), 5);
  EXPECT_GT(Get(texts::KeyAdWatchedPlusDamage(1)), 0);
  EXPECT_GT(Get(texts::KeyAdWatchedMinusHealth(1)), 0);
  EXPECT_GT(engine->time(), 15 * 60) << "the 15 s gate paces the buffs";
  EXPECT_GT(Get(texts::KeyInterstitialCount()), 0);
  EXPECT_GT(store.GetFloat(texts::KeyAdRevenueTotal(), 0), 0);
  EXPECT_TRUE(buff(2).Activate) << "level 2 opened";
  EXPECT_LT(wall, 10) << "simulated " << engine->time() << " s in " << frame << " frames";
  RecordProperty("simulated_seconds", static_cast<int>(engine->time()));
  RecordProperty("wall_ms", static_cast<int>(wall * 1000));
}

}  // namespace
}  // namespace clicker::testing_game
