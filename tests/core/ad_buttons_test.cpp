// The advertisement buttons of the level panels against a provider whose
// answers the test sets: when a press goes on, what it records as pending,
// and which advertisement it asks for.
#include <string>
#include <string_view>
#include <vector>

#include "ads/ad_initialize.h"
#include "ads/ad_show.h"
#include "core/game_fixture.h"
#include "engine/mediation.h"
#include "engine/ui/button.h"
#include "ui/sys_notification.h"

namespace clicker::testing_game {
namespace {

// Answers as told and notes what it was asked.
struct FakeMediation : Mediation {
  bool interstitial = false;
  bool video = false;
  // Only loads and shows are noted, in the order they came. Banner calls, Init and pauses leave no
  // trace, so a test can compare the whole list without filtering it.
  std::vector<std::string> calls;

  // The callbacks are dropped, so an advertisement shown here never reports that it was seen. That
  // holds a press between the show and its reward, where the pending name can be read and no grant
  // may exist yet.
  void SetEvents(MediationEvents) override {}
  void Init(std::string_view, const std::vector<AdUnit>&) override {}
  void LoadInterstitial() override { calls.push_back("load interstitial"); }
  bool IsInterstitialReady() const override { return interstitial; }
  void ShowInterstitial(std::string_view) override { calls.push_back("show interstitial"); }
  bool IsRewardedVideoAvailable() const override { return video; }
  void LoadRewardedVideo() override { calls.push_back("load video"); }
  void ShowRewardedVideo(std::string_view) override { calls.push_back("show video"); }
  void LoadBanner(BannerSize, BannerPosition) override {}
  void DisplayBanner() override {}
  void DestroyBanner() override {}
  void OnApplicationPause(bool) override {}

  int Count(const std::string& call) const {
    int n = 0;
    for (auto& c : calls) n += c == call;
    return n;
  }
};

class AdButtonsTest : public GameTest {
 protected:
  // Clears the save first, so counters from the case before do not leak into the next one. The
  // answers are set before the fake is attached, and it is attached only once Launch has made the
  // engine.
  void LaunchWith(bool video, bool interstitial) {
    store.DeleteAll();
    fake = FakeMediation{};
    fake.video = video;
    fake.interstitial = interstitial;
    Launch();
    engine->SetMediation(&fake);
    Step(2);
    // Whatever was asked for during the two steps after attaching is start-up work and must not
    // count towards the press under test.
    fake.calls.clear();
  }
  int GrantsOf(int level) {
    int sum = 0;
    for (AdBuffKind kind : kAdBuffKinds) sum += Get(AdBuffNamesOf(kind).granted(level));
    return sum;
  }
  FakeMediation fake;
};

TEST_F(AdButtonsTest, APressGoesOnOnlyThroughAnOpenGateAndWithAnAdvertisementItCanUse) {
  struct Case {
    const char* name;
    int level;
    panel::ChildPath button;
    bool video, interstitial, gate;
    bool goes_on;
    texts::PlainText tag;
    texts::NumberedText requests;
  };
  // With only an interstitial ready, PlusGold goes on but PlusGoldAuto and PlusDamage do not. The
  // last row has both kinds ready, so only the shut gate can stop it.
  const Case cases[] = {
      {"PlusGold on an interstitial", 0, panel::kPlusGold, false, true, true, true, texts::PlusGoldTag,
       texts::KeyAdRequestsPlusGold},
      {"PlusGoldAuto needs the video", 0, panel::kPlusGoldAuto, false, true, true, false, texts::PlusGoldAutoTag,
       texts::KeyAdRequestsPlusGoldAuto},
      {"MinusSec on the video", 0, panel::kMinusSec, true, false, true, true, texts::MinusSecTag,
       texts::KeyAdRequestsMinusSec},
      {"PlusDamage needs the video", 1, panel::kPlusDamage, false, true, true, false, texts::PlusDamageTag,
       texts::KeyAdRequestsPlusDamage},
      {"MinusHealth with both", 1, panel::kMinusHealth, true, true, true, true, texts::MinusHealthTag,
       texts::KeyAdRequestsMinusHealth},
      {"PlusGold with nothing ready", 0, panel::kPlusGold, false, false, true, false, texts::PlusGoldTag,
       texts::KeyAdRequestsPlusGold},
      {"MinusHealth with the gate shut", 1, panel::kMinusHealth, true, true, false, false, texts::MinusHealthTag,
       texts::KeyAdRequestsMinusHealth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchWith(c.video, c.interstitial);
    ADShow& pacing = *scene.adShow;
    // The gate is set after the launch, so start-up cannot overwrite the case's value, and before
    // AdsEnable and the press.
    pacing.CheckLoadAds = c.gate;
    pacing.AdsEnable();
    // The click has to be accepted in the refused cases too: the refusal is expected from what the
    // press runs, not from a dead button.
    ASSERT_TRUE(AdButton(c.level, c.button).Click());
    const bool shown = fake.Count("show interstitial") + fake.Count("show video") == 1;
    EXPECT_EQ(shown, c.goes_on);
    EXPECT_EQ(Get(c.requests(c.level)), c.goes_on ? 1 : 0);
    // The name is reached through ADInitialize and not through the scene, so the tag left by the
    // first row must be gone by the second, which expects an empty text.
    EXPECT_EQ(ADInitialize::NameRewardAD, c.goes_on ? c.tag() : std::string());
    if (c.goes_on) {
      EXPECT_EQ(ADInitialize::NameRewardADLevel, c.level);
    }
    // A press that goes on shuts the gate behind it; a refused one leaves it as it was, open or
    // shut.
    EXPECT_EQ(pacing.CheckLoadAds, c.gate && !c.goes_on);
    EXPECT_EQ(GrantsOf(c.level), 0) << "granted only when the advertisement was seen";
  }
}

TEST_F(AdButtonsTest, WatchingShowsWhatIsReadyAndAnInterstitialTwoTimesInThree) {
  struct Case {
    const char* name;
    bool video, interstitial;
    double interstitial_share;  // of the shows
    const char* loads;          // asked for on every call
  };
  const Case cases[] = {
      {"both ready", true, true, 2.0 / 3, nullptr},
      {"only an interstitial", false, true, 1, "load video"},
      {"only a video", true, false, 0, "load interstitial"},
  };
  // If each choice is drawn independently, the share over 3000 calls has a standard deviation of
  // about 0.0086, so the tolerance of 0.03 is about three and a half of them. Fewer calls would
  // need a wider tolerance.
  constexpr int kCalls = 3000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchWith(c.video, c.interstitial);
    for (int i = 0; i < kCalls; ++i) buff(0).Btn_WatchAds();
    EXPECT_EQ(fake.Count("show interstitial") + fake.Count("show video"), kCalls);
    EXPECT_NEAR(fake.Count("show interstitial") / double(kCalls), c.interstitial_share, 0.03);
    // The kind that is missing is asked for again on every call, even though the other kind was
    // shown.
    if (c.loads) {
      EXPECT_EQ(fake.Count(c.loads), kCalls);
    }
    EXPECT_FALSE(scene.notification->PaneNotification->activeSelf());
  }

  // Nothing ready: both are asked for and the player is told.
  LaunchWith(false, false);
  buff(0).Btn_WatchAds();
  // The whole list is compared, so the order of the two loads matters and a show among them would
  // fail.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"load interstitial", "load video"}));
  EXPECT_TRUE(scene.notification->PaneNotification->activeSelf());
  EXPECT_EQ(scene.notification->tMain->text, texts::NoAdvertisementMessage());
  EXPECT_EQ(texts::NoAdvertisementMessage().size(), 42u);
}

}  // namespace
}  // namespace clicker::testing_game
