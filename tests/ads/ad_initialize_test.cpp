// The advertising wrapper: set-up, banner upkeep with retries, revenue
// booking from impressions, and the pause reaching the provider.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ads/ads_fixture.h"
#include "base/log.h"

namespace clicker::testing_game {
namespace {

// The recorded events of one name, copied in the order they were recorded, so a test can check
// both their number and their parameters.
std::vector<RecordingAnalytics::Event> EventsNamed(const RecordingAnalytics& analytics, const std::string& name) {
  std::vector<RecordingAnalytics::Event> out;
  for (auto& e : analytics.Events())
    if (e.name == name) out.push_back(e);
  return out;
}

TEST_F(AdsTest, StartUpSetsUpTheProviderWithTheConfiguredKeyAndShowsTheBanner) {
  RecordingLogSink log;
  ScopedLogSink scoped(log);
  Launch();
  // Set between Launch and the first step: the set-up must read the key no earlier than that step,
  // or the provider would not get this one.
  scene.adInitialize->AppKey = "fromsetup";
  Step(1);
  EXPECT_TRUE(ads->Initialized());
  EXPECT_EQ(ads->AppKey(), "fromsetup");
  EXPECT_FALSE(log.Contains("fromsetup"));  // the key is not logged
  engine->Advance(1.1, 0.02);
  EXPECT_TRUE(ads->IsInterstitialReady());
  EXPECT_TRUE(ads->BannerVisible());
  EXPECT_EQ(ads->BannerAt(), BannerPosition::Bottom);
  EXPECT_EQ(Get(texts::KeyBannerLoadCount()), 1);
  // The store key of the load count is also the event's name, and the event carries the new count
  // as its only parameter.
  auto banner = EventsNamed(analytics, texts::KeyBannerLoadCount());
  ASSERT_EQ(banner.size(), 1u);
  ASSERT_EQ(banner[0].params.size(), 1u);
  EXPECT_EQ(banner[0].params[0].first, texts::AnalyticsValueParam());
  EXPECT_EQ(std::get<int64_t>(banner[0].params[0].second), 1);
  EXPECT_TRUE(scene.adPresenter->Banner->activeSelf());

  engine->SetApplicationPaused(true);
  EXPECT_TRUE(ads->Paused());
  engine->SetApplicationPaused(false);
  EXPECT_FALSE(ads->Paused());
}

// Loads that never fill are asked for again 2.5 s after each failure, for
// as long as they fail; the first fill is taken.
TEST_F(AdsTest, FailedLoadsAreRetriedEveryTwoAndAHalfSecondsWithoutLimit) {
  adOptions.fill_rate = 0;
  // Without a load delay a failure follows its request at once, so the gaps measured below are the
  // retry wait itself plus at most the rest of a step.
  adOptions.load_delay = 0;
  RecordingLogSink log;
  ScopedLogSink scoped(log);
  LaunchAndStart();
  auto failures = [&] {
    int n = 0;
    // rfind at position 0 matches only at the start of a line, so this adds one for each line that
    // begins with the failure text.
    for (auto& line : log.Lines()) n += line.text.rfind(texts::BannerLoadFailedLog(), 0) == 0;
    return n;
  };
  std::vector<double> at;
  for (int i = 0; i < 5000; ++i) {  // 100 s
    const int before = failures();
    Step(1);
    if (failures() > before) at.push_back(engine->time());
  }
  // A 2.5 s wait ends on a 0.02 s step, so a cycle takes at most about 2.52 s and 100 s hold at
  // least 39 of them.
  ASSERT_GE(at.size(), 39u);
  for (size_t i = 1; i < at.size(); ++i) {
    // The lower bound gives way only to rounding; the upper one allows one whole step of lateness.
    EXPECT_GE(at[i] - at[i - 1], 2.5 - 1e-9) << i;
    EXPECT_LE(at[i] - at[i - 1], 2.5 + 0.021) << i;
  }
  EXPECT_EQ(Get(texts::KeyBannerLoadCount()), 0);
  EXPECT_FALSE(ads->IsInterstitialReady());

  ads->SetFillRate(1);
  // 2.6 s covers one full retry wait, so the retry already pending must run with the new fill
  // rate. A count of exactly 1 shows that the failures before it were not counted as loads.
  engine->Advance(2.6, 0.02);
  EXPECT_EQ(Get(texts::KeyBannerLoadCount()), 1);
  EXPECT_EQ(analytics.Count(texts::KeyBannerLoadCount()), 1u);
  EXPECT_TRUE(ads->BannerVisible());
  EXPECT_TRUE(ads->IsInterstitialReady()) << "the interstitial was retried all along too";
}

TEST_F(AdsTest, ImpressionsBookTheirRevenueAndSendOneEventEach) {
  adOptions.fill_rate = 0;  // no impressions of its own
  LaunchAndStart();
  // This call names no unit and is expected to be reported as an interstitial; the next one names
  // the rewarded video.
  ads->SimulateImpression(0.001, 0.5);
  ads->SimulateImpression(0.002, 0.75, AdUnit::RewardedVideo);
  Step(1);
  // Revenue adds up, 0.001 + 0.002, while the lifetime value is replaced by the latest one, 0.75
  // after 0.5.
  EXPECT_NEAR(store.GetFloat(texts::KeyAdRevenueTotal(), 0), 0.003f, 1e-7);
  EXPECT_EQ(store.GetFloat(texts::KeyAdRevenueLifetime(), 0), 0.75f);
  auto events = EventsNamed(analytics, texts::ImpressionEvent());
  ASSERT_EQ(events.size(), 2u);
  using V = RecordingAnalytics::Value;
  const std::vector<std::pair<std::string, V>> first = {
      {texts::ImpressionParamPlatform(), V{texts::ImpressionPlatformValue()}},
      {texts::ImpressionParamSource(), V{texts::MediationNetwork()}},
      {texts::ImpressionParamUnit(), V{texts::MediationUnitInterstitial()}},
      {texts::ImpressionParamInstance(), V{texts::MediationInstanceInterstitial()}},
      {texts::ImpressionParamCurrency(), V{texts::ImpressionCurrencyValue()}},
      {texts::ImpressionParamValue(), V{0.001}},
  };
  EXPECT_EQ(events[0].params, first);
  // Positions 2 and 5 are the unit and the value, in the parameter order listed above.
  EXPECT_EQ(events[1].params[2].second, V{texts::MediationUnitRewardedVideo()});
  EXPECT_EQ(events[1].params[5].second, V{0.002});

  // Without either value, or with one that is no number, nothing is booked.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // 1e300 is a finite double but beyond the range of a float, so it is refused like the infinite
  // and missing values: totals and event count stay as they were.
  for (auto [revenue, lifetime] : std::vector<std::pair<std::optional<double>, std::optional<double>>>{
           {std::nullopt, 1.0}, {0.004, std::nullopt}, {nan, 1.0}, {0.004, inf}, {1e300, 1.0}})
    ads->SimulateImpression(revenue, lifetime);
  Step(1);
  EXPECT_NEAR(store.GetFloat(texts::KeyAdRevenueTotal(), 0), 0.003f, 1e-7);
  EXPECT_EQ(store.GetFloat(texts::KeyAdRevenueLifetime(), 0), 0.75f);
  EXPECT_EQ(EventsNamed(analytics, texts::ImpressionEvent()).size(), 2u);

  // A revenue too small for a float is booked as 0, and its event still goes.
  ads->SimulateImpression(1e-50, 0.875);
  Step(1);
  EXPECT_NEAR(store.GetFloat(texts::KeyAdRevenueTotal(), 0), 0.003f, 1e-7);
  EXPECT_EQ(store.GetFloat(texts::KeyAdRevenueLifetime(), 0), 0.875f);
  events = EventsNamed(analytics, texts::ImpressionEvent());
  ASSERT_EQ(events.size(), 3u);
  // The event carries the revenue as the double that came in, not the 0 that was booked.
  EXPECT_EQ(events[2].params[5].second, V{1e-50});
}

TEST(BookedRevenue, ReadBackAsAFloatAndRoundedToSevenSignificantDigits) {
  struct Case {
    double revenue;
    float booked;
  };
  // Leading zeros are not significant digits: 0.0012345678912 keeps 1234567, and the 8 after it
  // rounds that up to 0.001234568.
  for (Case c : {Case{0.001, 0.001f}, Case{0.0012345678912, 0.001234568f}, Case{123.456789, 123.4568f}, Case{0, 0.0f},
                 Case{2.5e-9, 2.5e-9f}, Case{1e-50, 0.0f}, Case{-1e-50, -0.0f}})
    EXPECT_EQ(ADInitialize::BookedRevenue(c.revenue), c.booked) << c.revenue;
}

}  // namespace
}  // namespace clicker::testing_game
