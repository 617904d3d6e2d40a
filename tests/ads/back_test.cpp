// Esc in the game: the notification, the support panel and the
// advertisement card close topmost first, the card only once it may.
#include "ads/ads_fixture.h"
#include "engine/ui/back_action.h"
#include "ui/sys_notification.h"

namespace clicker::testing_game {
namespace {

TEST_F(AdsTest, BackClosesTheTopmostPanelAndTheCardOnlyOnceItMayClose) {
  LaunchAndStart();
  EXPECT_FALSE(Back(*engine)) << "nothing open";
  ASSERT_TRUE(StepUntil([&] { return engine->mediation().IsInterstitialReady(); }, 5));
  scene.adShow->Show_Interstitial();
  ASSERT_TRUE(scene.supportPanel->activeSelf());
  scene.notification->SetText("over the support panel");
  GameObject& notice = *scene.notification->PaneNotification;

  ASSERT_TRUE(Back(*engine));
  engine->Advance(SysNotification::kCloseSeconds + 0.02, 0.02);
  EXPECT_FALSE(notice.activeSelf());
  EXPECT_TRUE(scene.supportPanel->activeSelf());
  ASSERT_TRUE(Back(*engine));
  EXPECT_FALSE(scene.supportPanel->activeSelf());

  // Accepting the offer puts the advertisement's card over the panel.
  ASSERT_TRUE(StepUntil([&] { return engine->mediation().IsInterstitialReady(); }, 10));
  scene.adShow->Show_Interstitial();
  Button& offer = Offer(scene.adShow->CurrentIDButton);
  ASSERT_TRUE(StepUntil([&] { return offer.interactable; }, 2));
  ASSERT_TRUE(offer.Click());
  Step(1);
  ASSERT_TRUE(scene.adPresenter->Card->activeSelf());
  EXPECT_FALSE(Back(*engine)) << "the card counts down first";
  Step(1);
  EXPECT_NE(ads->Showing(), AdShowing::None);
  EXPECT_TRUE(scene.supportPanel->activeSelf()) << "what is under the card stays";

  ASSERT_TRUE(StepUntil([&] { return scene.adPresenter->CloseButton->interactable; }, 10));
  ASSERT_TRUE(Back(*engine));
  Step(1);
  EXPECT_EQ(ads->Showing(), AdShowing::None);
  EXPECT_FALSE(scene.adPresenter->Card->activeSelf());
  ASSERT_TRUE(Back(*engine));
  EXPECT_FALSE(scene.supportPanel->activeSelf());
}

}  // namespace
}  // namespace clicker::testing_game
