// The start-up offer window over several starts of the game.
#include "ui/offer.h"

#include <gtest/gtest.h>

#include "core/game_fixture.h"
#include "engine/ui/back_action.h"

namespace clicker::testing_game {
namespace {

class OfferTest : public GameTest {
 protected:
  bool WindowOpen() { return scene.menu.offerWindow->activeSelf(); }
  // Asks for the window to be really on screen and for its no-ads page to be the one switched on;
  // the page's own flag alone would not prove that it can be seen.
  bool NoAdsOfferShown() {
    return scene.menu.offerWindow->activeInHierarchy() && scene.menu.offer->Offer_0->activeSelf();
  }
};

// The store carries over from one start to the next: the first start only sets the armed flag,
// starts 2 and 3 show the offer, and the taken flag keeps starts 4 and 5 quiet.
TEST_F(OfferTest, OpensFromTheSecondStartOnUntilTheOfferIsTaken) {
  LaunchAndStart();
  EXPECT_FALSE(WindowOpen()) << "the first start shows nothing";
  EXPECT_EQ(Get(texts::KeyOfferArmed()), 1);

  for (int start = 2; start <= 3; ++start) {
    LaunchAndStart();
    EXPECT_TRUE(NoAdsOfferShown()) << "start " << start;
  }
  // Taken through the window's own button.
  Button* take = scene.menu.offer->Offer_0->Find("NoAds/DisableAds")->GetComponent<Button>();
  ASSERT_TRUE(take->Click());
  EXPECT_EQ(Get(texts::KeyNoAdsTaken()), 1);
  for (int start = 4; start <= 5; ++start) {
    LaunchAndStart();
    EXPECT_FALSE(WindowOpen()) << "start " << start;
  }
}

// Arming the offer by hand makes the first launch behave like a second start. Closing does not
// take the offer, so each launch in the loop opens the window afresh.
TEST_F(OfferTest, TheCloseButtonsAndEscHideTheWindow) {
  Install();
  Set(texts::KeyOfferArmed(), 1);
  // The std::string type matters: with const char* the comparison with "Esc" would compare
  // pointers, not text.
  for (std::string close : {"Card/Close", "Card/CloseTop", "Esc"}) {
    LaunchAndStart();
    ASSERT_TRUE(WindowOpen());
    if (close == "Esc")
      EXPECT_TRUE(Back(*engine));
    else
      scene.menu.offerWindow->Find(close)->GetComponent<Button>()->Click();
    EXPECT_FALSE(WindowOpen()) << close;
  }
}

}  // namespace
}  // namespace clicker::testing_game
