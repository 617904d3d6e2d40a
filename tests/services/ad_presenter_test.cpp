// The simulated provider's advertisements as scene objects: the card with
// its countdown and close button, and the banner strip.
#include "services/ad_presenter.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "services/simulated_mediation.h"
#include "text/texts.h"

namespace clicker {
namespace {

TEST(AdPresenter, TheCardCountsDownClosesOnlyWhenAllowedAndComesOnTop) {
  Engine engine;
  SimulatedMediation::Options options;
  options.load_delay = 1;
  options.fill_rate = 1;
  options.interstitial_close_seconds = 3;
  options.auto_load_rewarded = false;
  SimulatedMediation ads(engine, 1, options);
  engine.SetMediation(&ads);
  AdPresenter& presenter = AdPresenter::Create(engine);
  // Created after the presenter, this object is the last root until an advertisement shows.
  // Without it the presenter would be last anyway, and the check that it moves to the end would
  // prove nothing.
  GameObject& later = engine.CreateObject("BuiltAfter");
  ads.Init("orvanel01", {AdUnit::Interstitial, AdUnit::Banner});
  ads.LoadInterstitial();
  // This passes the load delay of 1 s. A loaded advertisement alone must neither show the card nor
  // reorder the roots.
  engine.Advance(1.1, 0.02);
  EXPECT_FALSE(presenter.Card->activeSelf());
  EXPECT_FALSE(presenter.Banner->activeSelf());
  EXPECT_EQ(engine.roots().back().get(), &later);

  ads.ShowInterstitial("test");
  engine.StepFrames(1, 0.02);
  EXPECT_TRUE(presenter.Card->activeSelf());
  EXPECT_EQ(engine.roots().back().get(), &presenter.gameObject());
  EXPECT_EQ(presenter.Countdown->text, texts::AdCardCloseIn(3));
  EXPECT_EQ(presenter.Kind->text, texts::AdCardInterstitial());
  // Click returns false while the countdown runs, so the advertisement stays up.
  EXPECT_FALSE(presenter.CloseButton->Click());
  engine.Advance(1.5, 0.02);
  // About 1.52 s have passed, the single frame included, which leaves 1.48 s of the 3; the
  // countdown rounds up to 2.
  EXPECT_EQ(presenter.Countdown->text, texts::AdCardCloseIn(2));
  engine.Advance(1.5, 0.02);
  EXPECT_EQ(presenter.Countdown->text, texts::AdCardCanClose());
  ASSERT_TRUE(presenter.CloseButton->Click());
  EXPECT_EQ(ads.Showing(), AdShowing::None);
  // The provider reports None at once, but the card is hidden only when the presenter runs its
  // next frame.
  engine.StepFrames(1, 0.02);
  EXPECT_FALSE(presenter.Card->activeSelf());
  EXPECT_FALSE(presenter.CloseButton->interactable);

  ads.LoadBanner(BannerSize::Smart, BannerPosition::Bottom);
  // The banner is asked for before its load delay is over and appears once the load is done.
  ads.DisplayBanner();
  engine.Advance(1.1, 0.02);
  ASSERT_TRUE(presenter.Banner->activeSelf());
  EXPECT_EQ(presenter.Banner->transform().anchorMin.y, 1);
  EXPECT_EQ(presenter.Banner->transform().size.y, ads.BannerHeight());
  ads.DestroyBanner();
  engine.StepFrames(1, 0.02);
  EXPECT_FALSE(presenter.Banner->activeSelf());
}

}  // namespace
}  // namespace clicker
