// What the level panels show the player on top of the game's own labels: the
// bars and their captions, the estimate, the countdowns and the toast of a
// grey press, the grant's card, the defeated look, the covers' lines, the
// statistics screen and the no-ads confirmation. Read off the real scene.
#include "ui/level_panel_view.h"

#include <cmath>

#include "core/game_fixture.h"
#include "core/user_data.h"
#include "engine/ui/animation.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_view.h"
#include "ui/stats_screen.h"
#include "ui/toast.h"

namespace clicker::testing_game {
namespace {

class PanelView : public GameTest {
 protected:
  GameObject* Find(int level, const char* path) { return panel(level).Find(path); }
  std::string Shown(int level, const char* path) {
    GameObject* obj = Find(level, path);
    return obj && obj->activeInHierarchy() ? obj->GetComponent<Text>()->text : "(hidden)";
  }
  float Width(int level, const char* path) { return Find(level, path)->transform().size.x; }
  std::string Toast() {
    const clicker::Toast& toast = *scene.feel.toast;
    return toast.Pane->activeSelf() ? toast.Line->text : "(none)";
  }
};

TEST_F(PanelView, AMinesValuesGroupedAndItsQuotaAsABarWithItsCaption) {
  Install();
  Set(texts::KeyAdWatchedPlusGold(0), 1);
  Set(texts::KeyAdWatchedMinusSec(0), 1);
  Set(texts::KeyAdWatchedPlusGoldAuto(0), 12'344);
  LaunchAndStart();
  EXPECT_EQ(Shown(0, "Info/Stats/PerTap/Value"), "2");
  EXPECT_EQ(Shown(0, "Info/Stats/Idle/Value"), "21");
  EXPECT_EQ(Shown(0, "Info/Stats/Period/Value"), "1.965 s");
  EXPECT_EQ(Shown(0, "Info/Quota/Caption"), "12,346 buffs: the lair below is open") << "a quota met is full";
  EXPECT_FLOAT_EQ(Width(0, "Info/Quota/Fill"), LevelPanelView::kBarWidth);
  // The game's own labels keep their texts, out of sight.
  EXPECT_EQ(label(0, panel::kWatchCount), "12346/5");
  EXPECT_FALSE(part(0, panel::kWatchCount)->activeInHierarchy());

  store.DeleteAll();
  Install();
  Set(texts::KeyAdWatchedPlusGold(0), 2);
  LaunchAndStart();
  EXPECT_EQ(Shown(0, "Info/Quota/Caption"), "2 of 5 buffs to open the lair");
  EXPECT_FLOAT_EQ(Width(0, "Info/Quota/Fill"), LevelPanelView::kBarWidth * 2 / 5);
}

TEST_F(PanelView, ALairsHealthBarAndTheTimeItTakesAtTheCurrentDamage) {
  Install();
  Set(texts::KeyCurrentLevel(), 1);
  LaunchAndStart();
  EXPECT_EQ(Shown(1, "Info/HealthBar/Caption"), "225,000 / 225,000");
  EXPECT_EQ(Shown(1, "Info/Rate"), "5 damage a second");
  EXPECT_EQ(Shown(1, "Info/Estimate"), "Beaten in about 12 h 30 min");
  engine->Advance(3.1);  // three hits
  EXPECT_EQ(Shown(1, "Info/HealthBar/Caption"), "224,985 / 225,000");
  EXPECT_FLOAT_EQ(Width(1, "Info/HealthBar/Fill"), std::round(LevelPanelView::kBarWidth * 224'985 / 225'000.0f));
  EXPECT_EQ(Shown(1, "Info/Estimate"), "Beaten in about 12 h 29 min");
  // A lair not yet open waits for the mine above; its cover says what opens it.
  EXPECT_EQ(Shown(3, "Info/Estimate"), "Opens once the mine above meets its quota");
  EXPECT_EQ(Shown(3, "LockCover/Hint"), "Open Gold mine 3 first");
  EXPECT_EQ(Shown(4, "ClosedCover/Hint"), "Beat Monster lair 4 to open it");
  EXPECT_EQ(Find(1, "NextCover/Hint")->GetComponent<Text>()->text, "Opens after 5 buffs on Gold mine 1");
}

TEST_F(PanelView, ALairThatFallsShowsDefeatedItsConfettiAndTheMineItOpened) {
  Install();
  Set(texts::KeyCurrentLevel(), 1);
  Set(texts::KeyEnemyHealth(1), 3);
  LaunchAndStart();
  EXPECT_EQ(Shown(1, "Picture/Defeated/Word"), "(hidden)");
  engine->Advance(1.1);
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 2);
  EXPECT_EQ(Shown(1, "Picture/Defeated/Word"), "Defeated!");
  EXPECT_EQ(Shown(1, "Picture/Defeated/Pointer"), "Gold mine 3 is open below ↓");
  EXPECT_TRUE(Find(1, "Picture/Defeated/Confetti")->activeInHierarchy());
  engine->Advance(LevelPanelView::kCelebrationSeconds);
  EXPECT_FALSE(Find(1, "Picture/Defeated/Confetti")->activeInHierarchy());

  // Beaten before this start: the word, no celebration.
  Launch();
  Step(2);
  EXPECT_EQ(Shown(1, "Picture/Defeated/Word"), "Defeated!");
  EXPECT_FALSE(Find(1, "Picture/Defeated/Confetti")->activeInHierarchy());
}

TEST_F(PanelView, AGrantShowsWhatItChangedAndGoes) {
  LaunchAndStart();
  buff(0).Cheats = true;  // tester mode grants at once
  buff(0).ShowAdsBtnF_PlusGold();
  EXPECT_EQ(Shown(0, "Picture/Grant/What"), "+1 gold every tap");
  EXPECT_EQ(Shown(0, "Picture/Grant/Change"), "1 → 2");
  Step(1);
  buff(0).ShowAdsBtnF_MinusSec();
  EXPECT_EQ(Shown(0, "Picture/Grant/What"), "Payouts 0.035 s sooner");
  EXPECT_EQ(Shown(0, "Picture/Grant/Change"), "2 s → 1.965 s");
  engine->Advance(LevelPanelView::kGrantSeconds + 0.05);
  EXPECT_EQ(Shown(0, "Picture/Grant/What"), "(hidden)");
}

TEST_F(PanelView, RestingButtonsCountDownAndAGreyPressSaysWhy) {
  adOptions.load_delay = 0;
  adOptions.fill_rate = 1;
  LaunchAndStart();
  engine->Advance(1);
  ASSERT_TRUE(ADShow::Instance->CheckLoadAds);
  EXPECT_EQ(Shown(0, "Buttons/PlusGold/Wait/Seconds"), "(hidden)");
  // A press starts an advertisement and shuts the gate: 15 s from the press.
  AdButton(0, panel::kPlusGold).Click();
  Step(1);
  EXPECT_EQ(Shown(0, "Buttons/MinusSec/Wait/Seconds"), "15 s");
  // Seen to its end, the grant greys the buttons for what is left of the 15 s.
  for (int i = 0; i < 500 && !ads->CloseAllowed(); ++i) Step(1);
  ASSERT_TRUE(ads->Close());
  Step(1);
  ASSERT_FALSE(AdButton(0, panel::kPlusGoldAuto).interactable);
  const int left = static_cast<int>(std::ceil(ADShow::kGateSeconds - ADShow::Instance->ValueWait));
  ASSERT_GT(left, 1);
  EXPECT_EQ(Shown(1, "Buttons/PlusDamage/Wait/Seconds"), std::to_string(left) + " s");
  EXPECT_TRUE(AdButton(0, panel::kPlusGoldAuto).Refuse());
  EXPECT_EQ(Toast(), "The buttons rest after an advertisement: " + std::to_string(left) + " s left");
  engine->Advance(Toast::kSeconds + 0.05);
  EXPECT_EQ(Toast(), "(none)");
  engine->Advance(left);
  EXPECT_EQ(Shown(0, "Buttons/PlusGold/Wait/Seconds"), "(hidden)");
  EXPECT_TRUE(AdButton(0, panel::kPlusGoldAuto).interactable);
}

// A resting window takes the gate's quiet steps later, together: none of
// them may change the seconds the buttons show or open the gate.
TEST_F(PanelView, TheGatesQuietStepsChangeNothingTheButtonsShow) {
  adOptions.load_delay = 0;
  adOptions.fill_rate = 1;
  LaunchAndStart();
  engine->Advance(1);
  AdButton(0, panel::kPlusGold).Click();
  Step(1);
  ASSERT_FALSE(ADShow::Instance->CheckLoadAds);
  int changes = 0;
  for (int i = 0; i < 1000 && !ADShow::Instance->CheckLoadAds; ++i) {
    const int quiet = ADShow::Instance->QuietFixedSteps();
    const int left = ADShow::Instance->GateSecondsLeft();
    Step(1);
    const bool changed = ADShow::Instance->GateSecondsLeft() != left || ADShow::Instance->CheckLoadAds;
    changes += changed;
    if (quiet > 0) {
      ASSERT_FALSE(changed) << "step " << i << ", " << left << " s shown, quiet " << quiet;
    }
  }
  EXPECT_TRUE(ADShow::Instance->CheckLoadAds);
  EXPECT_GE(changes, 14);  // each second of the 15, then the gate
  EXPECT_EQ(ADShow::Instance->QuietFixedSteps(), Component::kQuietForever);
}

TEST_F(PanelView, WithNoAdvertisementTheLineShowsAndAGreyPressSaysSo) {
  adOptions.fill_rate = 0;
  LaunchAndStart();
  engine->Advance(1);
  EXPECT_TRUE(scene.feel.adStatus->activeInHierarchy());
  EXPECT_TRUE(AdButton(0, panel::kPlusGold).Refuse());
  EXPECT_EQ(Toast(), "No advertisement is ready yet. Try again in a moment.");
  // Tester mode needs none.
  buff(0).Cheats = true;
  Step(1);
  EXPECT_FALSE(scene.feel.adStatus->activeInHierarchy());
}

TEST_F(PanelView, TheStatisticsScreenShowsThePlayersOwnNumbers) {
  Install();
  Set(texts::KeyTimePlayed(), 3 * 3600 + 12 * 60);
  Set(texts::KeyAdWatchedPlusGold(0), 4);
  Set(texts::KeyAdWatchedMinusHealth(1), 3);
  Set(texts::KeyLevelClicks(0), 2'000);
  Set(texts::KeyLevelClicks(2), 500);
  Set(texts::KeyCoins(), 1'234'567);
  LaunchAndStart();
  scene.menu.settingsButton->Click();
  ASSERT_TRUE(scene.feel.statsButton->Click());
  StatsScreen& stats = *scene.feel.stats;
  EXPECT_TRUE(stats.Screen->activeInHierarchy());
  EXPECT_FALSE(scene.menu.menu->activeSelf());
  EXPECT_EQ(stats.Ads->text, "7");
  EXPECT_EQ(stats.Time->text, "3 h 12 min");
  EXPECT_EQ(stats.Launches->text, std::to_string(Get(texts::KeyLaunchCount())));
  EXPECT_EQ(stats.Coins->text, "1,234,567");
  EXPECT_EQ(stats.TapValues[0]->text, "2,000");
  EXPECT_FLOAT_EQ(stats.TapFills[0]->transform().size.x, StatsScreen::kBarWidth);
  EXPECT_FLOAT_EQ(stats.TapFills[1]->transform().size.x, StatsScreen::kBarWidth / 4);
  EXPECT_FALSE(stats.TapFills[2]->activeSelf());
}

TEST_F(PanelView, NoAdsConfirmsWhatItDidAndWhatStays) {
  LaunchAndStart();
  scene.disableAdsButton->Click();
  EXPECT_EQ(scene.notification->tTitle->text, "No ads");
  EXPECT_NE(scene.notification->tMain->text.find("banner"), std::string::npos);
  EXPECT_EQ(Get(texts::KeyNoAds()), 1);
}

}  // namespace
}  // namespace clicker::testing_game

namespace clicker::testing_game {
namespace {

TEST_F(PanelView, NumbersFollowTheLanguageInThePanelsTheTopBarAndTheGemPrices) {
  Install();
  store.SetString(texts::KeyLanguage(), "Russian");
  Set(texts::KeyCoins(), 654'321);
  Set(texts::KeyCurrentLevel(), 1);
  LaunchAndStart();
  const std::string nbsp = "\u00a0";
  EXPECT_EQ(scene.feel.balance->text, "654" + nbsp + "321");
  EXPECT_EQ(scene.coinLabel->text, "654321") << "the game's own label, unseen, keeps plain digits";
  EXPECT_FALSE(scene.coinLabel->gameObject().activeInHierarchy());
  EXPECT_EQ(Shown(1, "Info/HealthBar/Caption"), "225" + nbsp + "000 / 225" + nbsp + "000");
  GameObject* price = scene.gem.panel ? scene.gem.panel->Find("Gems_10/Price") : nullptr;
  ASSERT_NE(price, nullptr);
  EXPECT_EQ(price->GetComponent<Text>()->text, "200" + nbsp + "000" + nbsp + "000");
  scene.menu.settingsButton->Click();
  ASSERT_TRUE(scene.menu.languageButtons[0]->Click());  // English
  Step(1);
  EXPECT_EQ(price->GetComponent<Text>()->text, "200,000,000");
  EXPECT_EQ(Shown(1, "Info/HealthBar/Caption"), "225,000 / 225,000");
  EXPECT_EQ(scene.feel.balance->text, "654,321") << "written again in the new language";
  Set(texts::KeyCoins(), 1'250'000);
  Step(1);
  EXPECT_EQ(scene.feel.balance->text, "1.2M");
}

}  // namespace
}  // namespace clicker::testing_game

namespace clicker::testing_game {
namespace {

// Over its whole flight a coin stays inside its panel's picture, below the top
// bar, with the panel at the top of the list or scrolled half under the bar.
TEST_F(PanelView, FlyingCoinsStayInsideTheirPictureUnderTheTopBar) {
  LaunchAndStart();
  auto* scroll = scene.content->parent()->GetComponent<ScrollView>();
  for (float offset : {0.0f, 200.0f}) {
    SCOPED_TRACE(offset);
    Layout layout;
    layout.Build(*engine);
    scroll->offset = offset;
    part(0, panel::kTapArea)->GetComponent<Button>()->Click();
    GameObject* coin = part(0, panel::kSpawnCoin)->GetChild(part(0, panel::kSpawnCoin)->ChildCount() - 1);
    for (int frame = 0; frame < 50; ++frame) {
      layout.Build(*engine);
      const Rect picture = layout.Find(*part(0, panel::kPicture))->rect;
      for (GameObject* drawn : {panel::Part(coin, panel::kCoinAmount), coin->Find("Coin/Icon")}) {
        const LayoutNode* node = layout.Find(*drawn);
        ASSERT_NE(node, nullptr);
        EXPECT_GE(node->rect.y, picture.y - 1) << "frame " << frame;
        EXPECT_LE(node->rect.bottom(), picture.bottom() + 1) << "frame " << frame;
        // What the scroll view lets show of it is below the top bar.
        if (node->Visible()) {
          EXPECT_GE(node->rect.Intersect(node->clip).y, kTopBarHeight) << "frame " << frame;
        }
      }
      Step(1);
    }
  }
}

}  // namespace
}  // namespace clicker::testing_game
