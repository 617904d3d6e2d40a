// Taps on gold levels: coins, flying coins, click sounds, tap counting, the
// interstitial request, and the auto-clicker.
#include <algorithm>
#include <set>

#include "ads/ad_show.h"
#include "core/ad_hooks.h"
#include "core/game_fixture.h"
#include "engine/ui/animation.h"
#include "engine/ui/audio_source.h"
#include "engine/ui/button.h"

namespace clicker::testing_game {
namespace {

struct OfferProbe : Component, InterstitialOffer {
  int offers = 0;
  void Show_Interstitial() override { ++offers; }
};

class ClickerTest : public GameTest {
 protected:
  bool Tap(int level) { return part(level, panel::kTapArea)->GetComponent<Button>()->Click(); }
  GameObject& Spawn(int level) { return *part(level, panel::kSpawnCoin); }
};

TEST_F(ClickerTest, TapPaysGoldAndSendsUpACoinThatLivesOneSecond) {
  Install();
  Set(texts::KeyAdWatchedPlusGold(2), 3);  // level 2: Gold 11
  LaunchAndStart();
  ASSERT_TRUE(Tap(2));
  EXPECT_EQ(Coins(), 11);
  EXPECT_EQ(scene.coinLabel->text, "11");
  EXPECT_EQ(Get(texts::KeyLevelClicks(2)), 1);
  EXPECT_EQ(Get(texts::KeyLevelClicks(0)), 0);
  EXPECT_EQ(analytics.Count(texts::AnalyticsTapEvent()), 1u);
  auto events = analytics.Events();
  ASSERT_FALSE(events.empty());
  const auto& tap = events.back();
  ASSERT_EQ(tap.params.size(), 1u);
  EXPECT_EQ(tap.params[0].first, texts::AnalyticsValueParam());
  EXPECT_EQ(std::get<int64_t>(tap.params[0].second), 1);

  ASSERT_EQ(Spawn(2).ChildCount(), 1);
  GameObject& coin = *Spawn(2).GetChild(0);
  EXPECT_EQ(coin.transform().localPosition.y, 1);
  EXPECT_EQ(coin.transform().localPosition.z, 1);
  EXPECT_EQ(coin.transform().localScale, (Vec3{1, 1, 0}));
  auto* animation = panel::Part(&coin, panel::kCoinBody)->GetComponent<Animation>();
  ASSERT_NE(animation, nullptr);
  EXPECT_TRUE(animation->isPlaying());
  EXPECT_EQ(panel::Part(&coin, panel::kCoinAmount)->GetComponent<Text>()->text, "+11");

  Tap(2);
  ASSERT_EQ(Spawn(2).ChildCount(), 2);
  EXPECT_EQ(Spawn(2).GetChild(0), &coin);  // the newer coin is drawn on top
  engine->Advance(0.99);
  EXPECT_EQ(Spawn(2).ChildCount(), 2);
  EXPECT_TRUE(animation->isPlaying());
  engine->Advance(0.02);
  EXPECT_EQ(Spawn(2).ChildCount(), 0);
  EXPECT_EQ(Coins(), 22);
}

// The coin lands at local x = 1 + r with r drawn from -30 up to 60.
TEST_F(ClickerTest, CoinOffsetsCoverMinus29To60) {
  LaunchAndStart();
  int low = 1000, high = -1000;
  for (int i = 0; i < 3000; ++i) {
    Tap(0);
    float x = Spawn(0).GetChild(Spawn(0).ChildCount() - 1)->transform().localPosition.x;
    low = std::min(low, static_cast<int>(x));
    high = std::max(high, static_cast<int>(x));
  }
  EXPECT_EQ(low, -29);
  EXPECT_EQ(high, 60);
  engine->Advance(1.01);
  EXPECT_EQ(Spawn(0).ChildCount(), 0);
}

TEST_F(ClickerTest, InterstitialIsAskedForOnThe200thTapThenEvery150To249) {
  LaunchAndStart();
  scene.adShow->gameObject().SetActive(false);  // the probe takes the requests instead
  auto& probe = engine->CreateObject("Pacing").AddComponent<OfferProbe>();
  EngineClicker& c = clicker(0);
  for (int i = 0; i < 199; ++i) Tap(0);
  Tap(2);  // another level's taps count for that level's engine only
  EXPECT_EQ(probe.offers, 0);
  Tap(0);
  EXPECT_EQ(probe.offers, 1);
  EXPECT_EQ(c.ClickCount, 0);

  std::set<int> gaps;
  for (int round = 2; round <= 40; ++round) {
    const int gap = c.ClickCountEnd;
    ASSERT_GE(gap, 150);
    ASSERT_LE(gap, 249);
    gaps.insert(gap);
    for (int i = 0; i < gap - 1; ++i) Tap(0);
    ASSERT_EQ(probe.offers, round - 1);
    Tap(0);
    ASSERT_EQ(probe.offers, round);
  }
  EXPECT_EQ(clicker(2).ClickCount, 1);

  // The whole range is drawn: 150 and 249 both come up.
  for (int i = 0; i < 3000; ++i) {
    c.ClickCount = c.ClickCountEnd - 1;
    Tap(0);
    gaps.insert(c.ClickCountEnd);
  }
  EXPECT_EQ(*gaps.begin(), 150);
  EXPECT_EQ(*gaps.rbegin(), 249);
}

// Each tap sounds with the pitch and volume the source had before it; the
// shared source then keeps the record of the last engine that tapped.
TEST_F(ClickerTest, ClickSoundPlaysBeforeItsPitchAndVolumeAreApplied) {
  LaunchAndStart();
  AudioSource& audio = *scene.clickAudio;
  ASSERT_GE(clicker(0).Clicks.size(), 3u);
  std::set<const AudioClip*> clips;
  for (const MusicData& m : clicker(0).Clicks) {
    ASSERT_TRUE(m.Audio);
    EXPECT_FALSE(m.Audio->samples.empty());
    clips.insert(m.Audio.get());
  }
  EXPECT_EQ(clips.size(), clicker(0).Clicks.size());

  auto a = std::make_shared<AudioClip>();
  auto b = std::make_shared<AudioClip>();
  clicker(0).Clicks = {MusicData{a, 1.5f, 0.9f}};
  clicker(0).ClickID = 0;
  clicker(2).Clicks = {MusicData{b, 0.7f, 0.2f}};
  clicker(2).ClickID = 0;
  const float scenePitch = audio.pitch, sceneVolume = audio.volume;

  Tap(0);
  Tap(2);
  Tap(2);
  const auto& played = audio.history();
  ASSERT_EQ(played.size(), 3u);
  EXPECT_EQ(played[0].clip, a);
  EXPECT_EQ(played[0].pitch, scenePitch);
  EXPECT_EQ(played[0].volume, sceneVolume);
  EXPECT_EQ(played[1].clip, b);
  EXPECT_EQ(played[1].pitch, 1.5f);
  EXPECT_EQ(played[1].volume, 0.9f);
  EXPECT_EQ(played[2].pitch, 0.7f);
  EXPECT_EQ(played[2].volume, 0.2f);
  EXPECT_EQ(audio.pitch, 0.7f);
  EXPECT_EQ(audio.volume, 0.2f);
}

// Rate 10 taps every 6 fixed steps: 5 steps of 0.02 sum to just under 0.1.
TEST_F(ClickerTest, AutoClickerTapsSilentlyOnEveryGoldLevelWhateverItsState) {
  Install();
  Set(texts::KeyAutoClickerOn(), 1);
  LaunchAndStart();
  for (int level = 0; level < kLevelCount; level += 2) clicker(level).SetDataClicker();
  ASSERT_TRUE(EngineClicker::AutoClicker);
  Step(60);
  for (int level = 0; level < kLevelCount; level += 2) {
    EXPECT_EQ(Get(texts::KeyLevelClicks(level)), 10) << level;
    EXPECT_EQ(clicker(level).CountClicked, 10) << level;
  }
  EXPECT_TRUE(scene.clickAudio->history().empty());
  Tap(0);  // manual taps are silent too while it is on
  EXPECT_TRUE(scene.clickAudio->history().empty());
  EXPECT_EQ(Get(texts::KeyLevelClicks(0)), 11);
}

TEST_F(ClickerTest, AutoClickerWithoutARateNeverTaps) {
  LaunchAndStart();
  clicker(0).ActiveClicker();
  ASSERT_TRUE(EngineClicker::AutoClicker);
  engine->Advance(5);
  EXPECT_EQ(Get(texts::KeyLevelClicks(0)), 0);
}

// Switching on clears the automatic tap count after 5 s, then every 10 s;
// switching off stops both the taps and the clearing.
TEST_F(ClickerTest, ActiveClickerTogglesAndClearsTheCountOnItsSchedule) {
  LaunchAndStart();
  EngineClicker& c = clicker(0);
  c.Clicker = 10;
  c.ClickerUp = 2;  // rate 12: a tap every 5 steps
  c.ActiveClicker();
  Step(249);
  EXPECT_EQ(c.CountClicked, 49);
  Step(1);  // 5 s: the 50th tap, then the clearing
  EXPECT_EQ(c.CountClicked, 0);
  Step(499);
  EXPECT_EQ(c.CountClicked, 99);
  Step(1);
  EXPECT_EQ(c.CountClicked, 0);

  c.ActiveClicker();
  EXPECT_FALSE(EngineClicker::AutoClicker);
  EXPECT_FALSE(c.IsInvoking(&EngineClicker::SaveCountClicked));
  const int taps = Get(texts::KeyLevelClicks(0));
  Step(100);
  EXPECT_EQ(Get(texts::KeyLevelClicks(0)), taps);
}

TEST_F(ClickerTest, SetDataClickerAppliesTheStoredSettingsAndShowsTheRate) {
  struct Case {
    int on, upgrades;
    bool autoClicker;
    float clicker, clickerUp;
    const char* label;
  };
  for (Case c : {Case{0, 0, false, 0, 0, "0/s"}, Case{1, 0, true, 10, 0, "10/s"}, Case{1, 3, true, 10, 6, "16/s"},
                 Case{0, 2, false, 0, 4, "4/s"}}) {
    store.DeleteAll();
    Install();
    Set(texts::KeyAutoClickerOn(), c.on);
    Set(texts::KeyAutoClickerUpgrades(), c.upgrades);
    LaunchAndStart();
    clicker(0).SetDataClicker();
    EXPECT_EQ(EngineClicker::AutoClicker, c.autoClicker) << c.label;
    EXPECT_EQ(clicker(0).Clicker, c.clicker) << c.label;
    EXPECT_EQ(clicker(0).ClickerUp, c.clickerUp) << c.label;
    EXPECT_EQ(scene.autoClicker->activeSelf(), c.autoClicker) << c.label;
    EXPECT_EQ(panel::Part(scene.autoClicker, panel::kClickerRate)->GetComponent<Text>()->text, c.label);
  }
}

// One switch for the whole game: it outlives a reload of the scene.
TEST_F(ClickerTest, AutoClickerSwitchSurvivesASceneReload) {
  LaunchAndStart();
  clicker(0).ActiveClicker();
  engine->LoadScene(texts::SceneGame());
  scene = *built;
  EXPECT_TRUE(EngineClicker::AutoClicker);
  Step(1);
  Tap(0);
  EXPECT_TRUE(scene.clickAudio->history().empty());
}

}  // namespace
}  // namespace clicker::testing_game
