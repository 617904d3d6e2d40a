// The game scene's menu: the settings button opens and closes it, Esc and
// its close buttons close it, and its no-ads button gives way to the
// thank-you line once the offer is taken.
#include "scenes/menu_panel.h"

#include <gtest/gtest.h>

#include "core/game_fixture.h"
#include "engine/ui/back_action.h"

namespace clicker::testing_game {
namespace {

class MenuPanelTest : public GameTest {
 protected:
  bool Open() { return scene.menu.menu->activeInHierarchy(); }
  Button& Part(const std::string& path) { return *scene.menu.menu->Find(path)->GetComponent<Button>(); }
};

TEST_F(MenuPanelTest, TheSettingsButtonOpensItAndEachWayOutClosesIt) {
  LaunchAndStart();
  EXPECT_FALSE(Open());
  scene.menu.settingsButton->Click();
  EXPECT_TRUE(Open());
  scene.menu.settingsButton->Click();
  EXPECT_FALSE(Open()) << "the same button closes it";
  for (std::string close : {"Card/Close", "Card/CloseTop", "Esc"}) {
    scene.menu.settingsButton->Click();
    ASSERT_TRUE(Open());
    if (close == "Esc")
      EXPECT_TRUE(Back(*engine));
    else
      Part(close).Click();
    EXPECT_FALSE(Open()) << close;
  }
}

TEST_F(MenuPanelTest, TakingTheNoAdsOfferInTheMenuShowsTheThankYouLine) {
  LaunchAndStart();
  scene.menu.settingsButton->Click();
  Step(1);
  GameObject* taken = scene.menu.menu->Find("Card/NoAds/Taken");
  EXPECT_FALSE(taken->activeSelf());
  ASSERT_TRUE(Part("Card/NoAds/DisableAds").Click());
  EXPECT_EQ(Get(texts::KeyNoAdsTaken()), 1);
  Step(1);
  EXPECT_TRUE(taken->activeSelf());
  EXPECT_FALSE(scene.menu.menu->Find("Card/NoAds/DisableAds")->activeSelf());
  EXPECT_FALSE(scene.disableAdsButton->interactable) << "the top bar's button follows";
}

}  // namespace
}  // namespace clicker::testing_game
