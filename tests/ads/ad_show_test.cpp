// The gate of the advertisement buttons, the pending buff that every grant
// repeats, and the paced offers of the support panel, played through the
// real buttons on the virtual clock.
#include <string>

#include "ads/ads_fixture.h"
#include "base/log.h"

namespace clicker::testing_game {
namespace {

TEST_F(AdsTest, GateOpensAtTheFirstFixedStepWithAnAdvertisementReady) {
  // Both rounds end alike, with the gate following the first ready advertisement by one step; only
  // the wait before it differs.
  for (bool fills_at_once : {true, false}) {
    SCOPED_TRACE(fills_at_once ? "fills from the start" : "nothing fills for 30 s");
    // The rounds share one store, so the second would otherwise start from the save of the first.
    store.DeleteAll();
    adOptions.fill_rate = fills_at_once ? 1 : 0;
    LaunchAndStart();
    EXPECT_FALSE(Gate());
    EXPECT_TRUE(AllAdButtons(false));
    if (!fills_at_once) {
      // Time alone must not open the gate, however long nothing fills.
      engine->Advance(30, 0.02);
      EXPECT_FALSE(Gate());
      EXPECT_TRUE(AllAdButtons(false));
      ads->SetFillRate(1);
    }
    // Stops at the very step in which an advertisement becomes ready, so that the gate can still
    // be caught shut.
    ASSERT_TRUE(StepUntil([&] { return ads->IsInterstitialReady() || ads->IsRewardedVideoAvailable(); }, 10));
    // The load came in after this frame's fixed step; the next step opens the gate.
    EXPECT_FALSE(Gate());
    Step(1);
    EXPECT_TRUE(Gate());
    EXPECT_TRUE(AllAdButtons(true));
    if (fills_at_once) {
      // Only this round can be held to a time from the start; the other has spent 30 s without a
      // fill.
      EXPECT_LT(engine->time(), 1.1);
    }
  }
}

TEST_F(AdsTest, APressShutsTheGateForFifteenSecondsAndAGrantMeanwhileDoesNotRestartTheCount) {
  LaunchAndStart();
  ASSERT_TRUE(StepUntil([&] { return Gate(); }, 5));
  ASSERT_TRUE(AdButton(0, panel::kPlusGold).Click());
  // The 15 s are measured from the press. The grant comes only after the advertisement, so a count
  // restarted there would miss the upper bound of 15.05 s below.
  const double pressed = engine->time();
  EXPECT_FALSE(Gate());
  // The request is counted at the press, the watched counter only at the grant.
  EXPECT_EQ(Get(texts::KeyAdRequestsPlusGold(0)), 1);
  EXPECT_EQ(ADInitialize::NameRewardAD, texts::PlusGoldTag());
  EXPECT_NE(ads->Showing(), AdShowing::None);

  // Presses while it is shut do nothing, though the buttons still look on.
  Step(1);
  EXPECT_TRUE(AdButton(1, panel::kPlusDamage).Click());
  EXPECT_TRUE(AdButton(0, panel::kMinusSec).Click());
  // Click returned true because the buttons took the presses; the zero counters and the unchanged
  // tag show that nothing came of them.
  EXPECT_EQ(Get(texts::KeyAdRequestsPlusDamage(1)), 0);
  EXPECT_EQ(Get(texts::KeyAdRequestsMinusSec(0)), 0);
  EXPECT_EQ(ADInitialize::NameRewardAD, texts::PlusGoldTag());

  WatchAndClose();
  EXPECT_EQ(Get(texts::KeyAdWatchedPlusGold(0)), 1);
  EXPECT_EQ(buff(0).Gold, 2);
  // The grant is what turns the buttons off; after the press alone they still took clicks.
  EXPECT_TRUE(AllAdButtons(false));
  ASSERT_TRUE(StepUntil([&] { return Gate(); }, 20));
  EXPECT_GE(engine->time() - pressed, 15 - 1e-6);
  EXPECT_LE(engine->time() - pressed, 15.05);
  EXPECT_TRUE(AllAdButtons(true));
}

TEST_F(AdsTest, EveryGrantRepeatsTheLastPressedBuffIncludingAPacedInterstitial) {
  Install();
  Set(texts::KeyCurrentLevel(), 1);
  LaunchAndStart();
  ASSERT_TRUE(StepUntil([&] { return Gate(); }, 5));
  ASSERT_TRUE(AdButton(1, panel::kPlusDamage).Click());
  // The pending buff is a name and a level. Both outlive the grant, which is why the interstitial
  // further down, started by no buff button, pays the same buff again.
  EXPECT_EQ(ADInitialize::NameRewardADLevel, 1);
  WatchAndClose();
  EXPECT_EQ(Get(texts::KeyAdWatchedPlusDamage(1)), 1);
  EXPECT_EQ(label(1, panel::kInfoDamage), "6" + texts::DamageSuffix());

  // The paced offer at 90 s: the player accepts, watches and closes.
  ASSERT_TRUE(StepUntil([&] { return scene.supportPanel->activeSelf(); }, 100));
  // The panel is looked for once per step, so the time may be a step late.
  EXPECT_NEAR(engine->time(), 90, 0.03);
  // Each level's buff waits while the panel is open; closing the panel must release them all.
  for (int level = 0; level < kLevelCount; ++level) EXPECT_TRUE(buff(level).WaitAds) << level;
  Button& offer = Offer(scene.adShow->CurrentIDButton);
  EXPECT_FALSE(offer.interactable);
  // The offer's button takes no press during its first second on view, so an earlier click would
  // fail.
  engine->Advance(1.0, 0.02);
  ASSERT_TRUE(offer.Click());
  // The interstitial is counted when the offer is accepted, not when the panel opens.
  EXPECT_EQ(Get(texts::KeyInterstitialCount()), 1);
  EXPECT_EQ(analytics.Count(texts::KeyInterstitialCount()), 1u);
  // Of the six children, 0 to 2 are the offers and 3 to 5 the thank-you views.
  int shown = 0;
  for (int i = 0; i < 6; ++i)
    if (Offers().GetChild(i)->activeSelf()) shown = i;
  EXPECT_GE(shown, 3) << "a thank-you view replaces the offer";
  EXPECT_EQ(ads->Showing(), AdShowing::Interstitial);
  WatchAndClose();
  // The counter goes from 1 to 2 and the damage from 6 to 7: a full second grant, not just a
  // repeated display.
  EXPECT_EQ(Get(texts::KeyAdWatchedPlusDamage(1)), 2);
  EXPECT_EQ(label(1, panel::kInfoDamage), "7" + texts::DamageSuffix());
  ASSERT_TRUE(SupportClose().Click());
  EXPECT_FALSE(scene.supportPanel->activeSelf());
  for (int level = 0; level < kLevelCount; ++level) EXPECT_FALSE(buff(level).WaitAds) << level;

  // The next press replaces the pending buff.
  ASSERT_TRUE(StepUntil([&] { return Gate(); }, 20));
  const int health = buff(1).Health;
  ASSERT_TRUE(AdButton(1, panel::kMinusHealth).Click());
  WatchAndClose();
  EXPECT_EQ(Get(texts::KeyAdWatchedMinusHealth(1)), 1);
  EXPECT_EQ(Get(texts::KeyAdWatchedPlusDamage(1)), 2);
  // The grant takes 2500, but ordinary hits may land while the advertisement runs, so the loss can
  // be larger.
  EXPECT_LE(buff(1).Health, health - 2500);
  // Two damage grants and one health grant, and none on another level.
  EXPECT_EQ(GrantsOnAnyLevel(), 3);
}

TEST_F(AdsTest, AGrantBeforeAnyPressChangesNoCounterAndShutsTheButtonsForFifteenSeconds) {
  for (const GrantStart& c : GrantStarts()) {
    SCOPED_TRACE(c.name);
    store.DeleteAll();
    LaunchAndStart();
    ASSERT_TRUE(StepUntil([&] { return Gate(); }, 5));
    // Each start brings up an advertisement without a buff button, so no pending buff is named
    // when the grant comes.
    c.start();
    ASSERT_NE(ads->Showing(), AdShowing::None);
    // A rewarded video pays at its end, an interstitial when it is closed.
    ASSERT_TRUE(StepUntil(
        [&] {
          // Clicks the close button as soon as it works and stops at the step that shuts the gate.
          // That step marks the grant for both kinds of advertisement.
          if (scene.adPresenter->CloseButton->interactable && ads->Showing() != AdShowing::None)
            scene.adPresenter->CloseButton->Click();
          return !Gate();
        },
        10));
    // With no press before it, the grant itself starts the 15 s.
    const double granted = engine->time();
    EXPECT_EQ(GrantsOnAnyLevel(), 0);
    EXPECT_TRUE(AllAdButtons(false));
    // A rewarded video has paid by now but may still be on screen.
    if (ads->Showing() != AdShowing::None) WatchAndClose();
    ASSERT_TRUE(StepUntil([&] { return Gate(); }, 20));
    EXPECT_GE(engine->time() - granted, 15 - 1e-6);
    EXPECT_TRUE(AllAdButtons(true));
  }
}

// Tester buttons need no advertisement, so a grant (which shuts the gate)
// leaves them working, though nothing is left to load and the gate's 15 s
// have not passed.
TEST_F(AdsTest, InTesterModeAGrantLeavesTheButtonsWorking) {
  for (const GrantStart& c : GrantStarts()) {
    SCOPED_TRACE(c.name);
    store.DeleteAll();
    Install();
    Set(texts::KeyCurrentLevel(), 1);
    Set(texts::KeyTesterMode(), 1);
    LaunchAndStart();
    // Both are needed before going on: an advertisement to grant with, and a level that has
    // already taken up tester mode.
    ASSERT_TRUE(StepUntil([&] { return Gate() && buff(1).Cheats; }, 5));
    ads->SetFillRate(0);  // what is loaded now is the last advertisement
    c.start();
    ASSERT_NE(ads->Showing(), AdShowing::None);
    ASSERT_TRUE(StepUntil(
        [&] {
          if (scene.adPresenter->CloseButton->interactable && ads->Showing() != AdShowing::None)
            scene.adPresenter->CloseButton->Click();
          return !Gate();
        },
        10));
    EXPECT_TRUE(AllAdButtons(true)) << "at the grant";
    if (ads->Showing() != AdShowing::None) WatchAndClose();
    // An open support panel makes the levels wait, so it is closed before the buttons are tried.
    if (scene.supportPanel->activeSelf()) SupportClose().Click();
    EXPECT_TRUE(AllAdButtons(true));

    const int health = buff(1).Health;
    ASSERT_TRUE(AdButton(1, panel::kMinusHealth).Click());
    EXPECT_EQ(Get(texts::KeyAdWatchedMinusHealth(1)), 1);
    // No step runs between reading the health and this check, so no ordinary hit falls in between
    // and the loss is exactly 20000.
    EXPECT_EQ(buff(1).Health, health - 20000);
    ASSERT_TRUE(AdButton(0, panel::kPlusGold).Click());
    EXPECT_EQ(Get(texts::KeyAdWatchedPlusGold(0)), 1);
    // With a fill rate of 0 no new advertisement can arrive to open it.
    EXPECT_FALSE(Gate()) << "the gate itself still waits for an advertisement";
  }
}

TEST_F(AdsTest, SupportPanelOpensOnlyWithAnInterstitialAndPausesTheGameUntilClosed) {
  adOptions.fill_rate = 0;
  Install();
  Set(texts::KeyCurrentLevel(), 1);
  LaunchAndStart();
  RecordingLogSink log;
  ScopedLogSink scoped(log);
  // Runs past the offer due at 90 s, which finds no interstitial: it is logged but opens nothing.
  engine->Advance(95, 0.1);
  EXPECT_FALSE(scene.supportPanel->activeSelf()) << "nothing to offer at 90 s";
  EXPECT_TRUE(log.Contains(texts::PacingOfferLog()));
  ads->SetFillRate(1);
  // 95 s and 104.9 s stop just short of 200 s, when the next offer is due. A fill in between must
  // not open the panel early.
  engine->Advance(104.9, 0.1);
  EXPECT_FALSE(scene.supportPanel->activeSelf());
  ASSERT_TRUE(StepUntil([&] { return scene.supportPanel->activeSelf(); }, 1));
  EXPECT_NEAR(engine->time(), 200, 0.03);
  const int first = scene.adShow->CurrentIDButton;
  // Exactly one of the six views is active, the one CurrentIDButton names.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Offers().GetChild(i)->activeSelf(), i == first) << i;

  // Income and hits wait while it is open.
  const int coins = Coins(), health = buff(1).Health;
  engine->Advance(5, 0.02);
  EXPECT_EQ(Coins(), coins);
  EXPECT_EQ(buff(1).Health, health);
  EXPECT_TRUE(Offer(first).interactable);

  // Asked again while open (the taps do): the offer starts over, and its
  // button again waits a full second.
  scene.adShow->Show_Interstitial();
  // Read again, since the restarted offer need not be the one shown before.
  const int again = scene.adShow->CurrentIDButton;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Offer(i).interactable) << i;
  // The two advances end at 0.98 s and 1.02 s, on either side of the full second.
  engine->Advance(0.98, 0.02);
  EXPECT_FALSE(Offer(again).interactable);
  engine->Advance(0.04, 0.02);
  EXPECT_TRUE(Offer(again).interactable);

  // Closed without accepting: the game goes on.
  ASSERT_TRUE(SupportClose().Click());
  EXPECT_FALSE(scene.supportPanel->activeSelf());
  // A dismissed offer is not counted as an interstitial.
  EXPECT_EQ(Get(texts::KeyInterstitialCount()), 0);
  engine->Advance(3, 0.02);
  EXPECT_GT(Coins(), coins);
  EXPECT_LT(buff(1).Health, health);
}

TEST_F(AdsTest, NoAdsStopsThePacedOffersForGoodButNotTheBanner) {
  Install();
  Set(texts::KeyNoAds(), 1);
  LaunchAndStart();
  engine->Advance(95, 0.1);
  EXPECT_EQ(analytics.Count(texts::NoAdsEvent()), 1u);
  // The refusal at 90 s also ends the timed offers, so the 300 s that follow add no event.
  EXPECT_FALSE(scene.adShow->IsInvoking(&ADShow::Show_Interstitial));
  engine->Advance(300, 0.1);
  EXPECT_EQ(analytics.Count(texts::NoAdsEvent()), 1u);
  EXPECT_FALSE(scene.supportPanel->activeSelf());
  // Taps still ask now and then; each request is refused again.
  Button& tap = *part(0, panel::kTapArea)->GetComponent<Button>();
  // Taps ask on their own, apart from the cancelled timer. These 200 lead to a single request,
  // which takes the event count from 1 to 2.
  for (int i = 0; i < 200; ++i) tap.Click();
  EXPECT_EQ(analytics.Count(texts::NoAdsEvent()), 2u);
  EXPECT_FALSE(scene.supportPanel->activeSelf());
  EXPECT_TRUE(ads->BannerVisible());
  EXPECT_EQ(Get(texts::KeyBannerLoadCount()), 1);
  // KeyNoAds alone leaves the button usable. Its own press sets KeyNoAdsTaken as well, and from
  // then on it is off.
  EXPECT_TRUE(scene.disableAdsButton->interactable);
}

TEST_F(AdsTest, TheDisableAdsButtonStopsTheOffersAndStaysTakenAfterARestart) {
  LaunchAndStart();
  ASSERT_TRUE(scene.disableAdsButton->Click());
  EXPECT_EQ(Get(texts::KeyNoAds()), 1);
  EXPECT_EQ(Get(texts::KeyNoAdsTaken()), 1);
  EXPECT_FALSE(scene.disableAdsButton->interactable);
  // Just past 90 s, when the first offer would have opened the panel.
  engine->Advance(91, 0.1);
  EXPECT_FALSE(scene.supportPanel->activeSelf());
  EXPECT_EQ(analytics.Count(texts::NoAdsEvent()), 1u);
  EXPECT_FALSE(scene.adShow->IsInvoking(&ADShow::Show_Interstitial));

  // Launched on the same store without clearing it, so the button's state can only come from the
  // save.
  Launch();
  Step(1);
  EXPECT_FALSE(scene.disableAdsButton->interactable);
}

TEST_F(AdsTest, ASecondPacingRemovesItselfAndASceneLoadHandsOverTheInstance) {
  LaunchAndStart();
  GameObject& extra = engine->CreateObject("ExtraPacing");
  // The id is kept because the object is gone right after the component is added; the reference
  // must not be used from then on.
  const uint64_t extra_id = extra.id();
  extra.AddComponent<ADShow>();
  EXPECT_EQ(engine->FindObject(extra_id), nullptr);
  EXPECT_EQ(ADShow::Instance, scene.adShow);

  engine->LoadScene(texts::SceneGame());
  // built is the scene just loaded, while scene still names the one before it, so this shows that
  // the instance moved to the new component.
  EXPECT_EQ(ADShow::Instance, built->adShow);
  EXPECT_EQ(engine->FindObjectsOfType<ADShow>().size(), 1u);
}

// An engine dropped without a shutdown (a test, a crash) leaves nothing to
// the next one: no instance to defer to, no pending buff, no auto-clicker.
TEST_F(AdsTest, ANewEngineFindsNoStateOfTheLastOne) {
  Install();
  Set(texts::KeyCurrentLevel(), 1);
  LaunchAndStart();
  ASSERT_TRUE(StepUntil([&] { return Gate(); }, 5));
  ASSERT_TRUE(AdButton(1, panel::kPlusDamage).Click());
  clicker(0).ActiveClicker();
  // Each static must hold something first, or finding it empty after the reset would prove
  // nothing.
  ASSERT_EQ(ADInitialize::NameRewardAD, texts::PlusDamageTag());
  ASSERT_EQ(ADInitialize::NameRewardADLevel, 1);
  ASSERT_TRUE(EngineClicker::AutoClicker);
  ASSERT_EQ(ADShow::Instance, scene.adShow);
  ASSERT_EQ(SysNotification::Instance, scene.notification);

  ads.reset();
  engine.reset();
  // These are statics, yet they must read as their starting values once the engine is gone.
  EXPECT_EQ(ADShow::Instance, nullptr);
  EXPECT_EQ(SysNotification::Instance, nullptr);
  EXPECT_EQ(ADInitialize::NameRewardAD, "");
  EXPECT_EQ(ADInitialize::NameRewardADLevel, 0);
  EXPECT_FALSE(EngineClicker::AutoClicker);

  LaunchAndStart();
  EXPECT_EQ(ADShow::Instance, scene.adShow);
  // A stale instance would have made the new component remove itself as a second one; exactly one
  // is left, and it is the new scene's.
  EXPECT_EQ(engine->FindObjectsOfType<ADShow>().size(), 1u);
  EXPECT_EQ(SysNotification::Instance, scene.notification);
  EXPECT_EQ(engine->FindObjectsOfType<SysNotification>().size(), 1u);
}

}  // namespace
}  // namespace clicker::testing_game
