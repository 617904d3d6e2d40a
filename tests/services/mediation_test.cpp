// The simulated advertising mediation, on the engine's virtual clock.
#include "services/simulated_mediation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/log.h"
#include "engine/engine.h"
#include "settings/settings.h"
#include "text/texts.h"

namespace clicker {
namespace {

using Trace = std::vector<std::string>;
constexpr double kFrame = 1.0 / 60;

// Notes each Update, to show where in the frame events arrive.
class UpdateProbe : public Component {
 public:
  explicit UpdateProbe(Trace* trace) : trace_(trace) {}
  void Update() override { trace_->push_back("update"); }

 private:
  Trace* trace_;
};

SimulatedMediation::Options Fast() {
  SimulatedMediation::Options o;
  o.load_delay = 1.0;
  o.fill_rate = 1.0;
  o.video_seconds = 5.0;
  o.revenue = 0.001;
  o.interstitial_close_seconds = 3.0;
  o.auto_load_rewarded = false;  // every load below is asked for
  return o;
}

const std::vector<AdUnit> kAllUnits = {AdUnit::RewardedVideo, AdUnit::Interstitial, AdUnit::Banner};

// Every event as one line; impressions as their own records too.
struct Recorder {
  Trace trace;
  std::vector<ImpressionData> impressions;
  std::vector<MediationError> errors;
  std::vector<uint64_t> frames;  // frame of each trace line
  bool in_call = false;          // set around calls into the provider
  bool delivered_in_call = false;
  bool off_main_thread = false;
  std::thread::id main = std::this_thread::get_id();
  const Engine* engine = nullptr;

  void Note(std::string line) {
    if (in_call) delivered_in_call = true;
    if (std::this_thread::get_id() != main) off_main_thread = true;
    trace.push_back(std::move(line));
    frames.push_back(engine->frameCount());
  }

  MediationEvents Events() {
    MediationEvents e;
    e.interstitial_load_failed = [this](const MediationError& err) {
      errors.push_back(err);
      Note("interstitial_load_failed");
    };
    e.interstitial_opened = [this](const AdInfo& info) { Note("interstitial_opened " + info.adUnit); };
    e.interstitial_show_failed = [this](const MediationError& err, const AdInfo&) {
      errors.push_back(err);
      Note("interstitial_show_failed");
    };
    e.interstitial_closed = [this](const AdInfo&) { Note("interstitial_closed"); };
    e.banner_loaded = [this](const AdInfo& info) { Note("banner_loaded " + info.adUnit); };
    e.banner_load_failed = [this](const MediationError& err) {
      errors.push_back(err);
      Note("banner_load_failed");
    };
    e.rewarded_video_rewarded = [this](const std::string& placement, const AdInfo&) { Note("rewarded " + placement); };
    e.impression_data_ready = [this](const ImpressionData& data) {
      impressions.push_back(data);
      Note(fmt::format("impression {} {} {}", data.adUnit, data.revenue.value_or(-1),
                       data.lifetimeRevenue.value_or(-1)));
    };
    return e;
  }
};

class MediationTest : public testing::Test {
 protected:
  explicit MediationTest(SimulatedMediation::Options options = Fast(), uint64_t seed = 7)
      : ads_(engine_, seed, options) {
    rec_.engine = &engine_;
    ads_.SetEvents(rec_.Events());
    ads_.Init("orvanel01", kAllUnits);
  }

  // Runs `call` the way the game would, noting any event delivered inside it.
  void Call(const std::function<void()>& call) {
    rec_.in_call = true;
    call();
    rec_.in_call = false;
  }

  void Advance(double seconds) { engine_.Advance(seconds, kFrame); }

  Trace Lines(const std::string& prefix) const {
    Trace out;
    for (auto& line : rec_.trace)
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }

  void TearDown() override {
    EXPECT_FALSE(rec_.delivered_in_call) << "an event was delivered inside the call that caused it";
    EXPECT_FALSE(rec_.off_main_thread);
  }

  Engine engine_;
  RecordingLogSink log_;
  ScopedLogSink scoped_log_{log_};
  Recorder rec_;
  SimulatedMediation ads_;
};

TEST_F(MediationTest, LoadsAreReadyAfterTheDelayAndRepeatedLoadsChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(SimulatedMediation&)> load;
    std::function<bool(SimulatedMediation&, const Recorder&)> ready;
  };
  const Case cases[] = {
      {"interstitial", [](SimulatedMediation& a) { a.LoadInterstitial(); },
       [](SimulatedMediation& a, const Recorder&) { return a.IsInterstitialReady(); }},
      {"rewarded", [](SimulatedMediation& a) { a.LoadRewardedVideo(); },
       [](SimulatedMediation& a, const Recorder&) { return a.IsRewardedVideoAvailable(); }},
      {"banner", [](SimulatedMediation& a) { a.LoadBanner(BannerSize::Smart, BannerPosition::Top); },
       [](SimulatedMediation&, const Recorder& r) {
         return r.trace == Trace{"banner_loaded " + texts::MediationUnitBanner()};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rec_.trace.clear();
    Call([&] { c.load(ads_); });
    Advance(0.5);
    // A second load while loading neither restarts the wait nor adds an outcome.
    Call([&] { c.load(ads_); });
    Advance(0.49);
    EXPECT_FALSE(c.ready(ads_, rec_));
    Advance(0.01);
    EXPECT_TRUE(c.ready(ads_, rec_));
    // Loaded: loading again does nothing either.
    Call([&] { c.load(ads_); });
    Advance(2);
    EXPECT_TRUE(c.ready(ads_, rec_));
  }
  EXPECT_FALSE(ads_.BannerVisible());  // loaded, not yet displayed
  EXPECT_EQ(ads_.BannerAt(), BannerPosition::Top);
}

TEST_F(MediationTest, NoFillFailsEveryAttempt) {
  ads_.SetFillRate(0);
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Each asked for twice: still one outcome each.
    Call([&] {
      ads_.LoadInterstitial();
      ads_.LoadBanner(BannerSize::Smart, BannerPosition::Bottom);
      ads_.LoadRewardedVideo();
      ads_.LoadInterstitial();
      ads_.LoadBanner(BannerSize::Smart, BannerPosition::Bottom);
    });
    Advance(1.0);
    EXPECT_FALSE(ads_.IsInterstitialReady());
    EXPECT_FALSE(ads_.IsRewardedVideoAvailable());
  }
  Trace one = {"interstitial_load_failed", "banner_load_failed"};
  Trace expected;
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), one.begin(), one.end());
  EXPECT_EQ(rec_.trace, expected);
  for (const auto& err : rec_.errors) {
    EXPECT_EQ(err.code, SimulatedMediation::kErrorNoFill);
    EXPECT_EQ(err.message, texts::MediationErrorNoFill());
  }

  // The outcome is drawn when the delay is over, so a changed rate applies
  // to loads already on their way.
  ads_.SetFillRate(1);
  Call([&] { ads_.LoadInterstitial(); });
  Advance(0.5);
  ads_.SetFillRate(0);
  Advance(0.5);
  EXPECT_FALSE(ads_.IsInterstitialReady());
  EXPECT_EQ(rec_.trace.back(), "interstitial_load_failed");
}

TEST_F(MediationTest, EventsArriveInPhaseThreeInOrderAndNeverInsideTheirCall) {
  Trace& trace = rec_.trace;
  engine_.CreateObject("probe").AddComponent<UpdateProbe>(&trace);
  engine_.RunFrame(1000);  // the probe starts
  trace.clear();

  Call([&] {
    ads_.ShowInterstitial("nothing_loaded");
    ads_.SimulateImpression(0.5, std::nullopt);
    ads_.SimulateImpression(std::nullopt, 2.0, AdUnit::Banner);
  });
  EXPECT_TRUE(trace.empty());  // nothing until a frame runs

  // A handler that calls back in gets its outcome on a later frame.
  int again = 0;
  auto events = rec_.Events();
  auto failed = events.interstitial_show_failed;
  events.interstitial_show_failed = [&, failed](const MediationError& err, const AdInfo& info) {
    failed(err, info);
    if (again++ == 0) Call([&] { ads_.ShowInterstitial("again"); });
  };
  ads_.SetEvents(events);

  engine_.RunFrame(1000);
  const std::string& interstitial = texts::MediationUnitInterstitial();
  const std::string& banner = texts::MediationUnitBanner();
  EXPECT_EQ(trace, (Trace{"interstitial_show_failed", "impression " + interstitial + " 0.5 -1",
                          "impression " + banner + " -1 2", "update"}));
  trace.clear();
  engine_.RunFrame(1000);
  EXPECT_EQ(trace, (Trace{"interstitial_show_failed", "update"}));
  EXPECT_EQ(rec_.errors.at(0).code, SimulatedMediation::kErrorNotReady);
  EXPECT_EQ(rec_.errors.at(0).message, texts::MediationErrorNotReady());
  EXPECT_FALSE(rec_.impressions.at(0).lifetimeRevenue.has_value());
  EXPECT_FALSE(rec_.impressions.at(1).revenue.has_value());
}

TEST_F(MediationTest, InterstitialOpensWaitsForTheCloseThenClosesWithAnImpression) {
  Call([&] { ads_.LoadInterstitial(); });
  Advance(1);
  ASSERT_TRUE(ads_.IsInterstitialReady());
  EXPECT_FALSE(ads_.Close());  // nothing shown

  Call([&] { ads_.ShowInterstitial("level_end"); });
  EXPECT_FALSE(ads_.IsInterstitialReady());
  EXPECT_EQ(ads_.Showing(), AdShowing::Interstitial);
  EXPECT_EQ(ads_.ShowingPlacement(), "level_end");
  EXPECT_FALSE(ads_.CloseAllowed());
  EXPECT_DOUBLE_EQ(ads_.SecondsLeft(), 3.0);
  EXPECT_TRUE(rec_.trace.empty());

  Advance(1);
  const std::string& unit = texts::MediationUnitInterstitial();
  ASSERT_EQ(rec_.trace.size(), 2u);
  EXPECT_EQ(rec_.trace[0], "interstitial_opened " + unit);
  ASSERT_EQ(rec_.impressions.size(), 1u);
  const ImpressionData first = rec_.impressions[0];
  EXPECT_EQ(first.adUnit, unit);
  EXPECT_EQ(first.adNetwork, texts::MediationNetwork());
  EXPECT_EQ(first.instanceName, texts::MediationInstanceInterstitial());
  ASSERT_TRUE(first.revenue && first.lifetimeRevenue);
  EXPECT_GE(*first.revenue, 0.0008);
  EXPECT_LE(*first.revenue, 0.0012);
  EXPECT_DOUBLE_EQ(*first.lifetimeRevenue, *first.revenue);

  EXPECT_NEAR(ads_.SecondsLeft(), 2.0, 1e-6);
  EXPECT_FALSE(ads_.Close());  // too early: still showing
  EXPECT_EQ(ads_.Showing(), AdShowing::Interstitial);
  Advance(2);
  EXPECT_TRUE(ads_.CloseAllowed());
  EXPECT_EQ(ads_.SecondsLeft(), 0);
  EXPECT_EQ(Lines("interstitial_closed"), Trace{});

  Call([&] { EXPECT_TRUE(ads_.Close()); });
  EXPECT_EQ(ads_.Showing(), AdShowing::None);
  EXPECT_FALSE(ads_.Close());
  Advance(kFrame);
  EXPECT_EQ(rec_.trace.back(), "interstitial_closed");

  // Spent: the next one needs its own load, and revenue keeps adding up.
  EXPECT_FALSE(ads_.IsInterstitialReady());
  Call([&] { ads_.LoadInterstitial(); });
  Advance(1);
  Call([&] { ads_.ShowInterstitial("level_end"); });
  Advance(kFrame);
  ASSERT_EQ(rec_.impressions.size(), 2u);
  EXPECT_DOUBLE_EQ(*rec_.impressions[1].lifetimeRevenue, *first.revenue + *rec_.impressions[1].revenue);
  EXPECT_DOUBLE_EQ(ads_.LifetimeRevenue(), *rec_.impressions[1].lifetimeRevenue);
}

TEST_F(MediationTest, RewardedVideoRewardsThePlacementOnceWatched) {
  Call([&] { ads_.ShowRewardedVideo("double_gold"); });  // nothing loaded: a log line only
  Advance(1);
  EXPECT_TRUE(rec_.trace.empty());
  EXPECT_TRUE(log_.Contains("double_gold"));
  EXPECT_EQ(ads_.Showing(), AdShowing::None);

  Call([&] { ads_.LoadRewardedVideo(); });
  Advance(1);
  ASSERT_TRUE(ads_.IsRewardedVideoAvailable());
  Call([&] { ads_.ShowRewardedVideo("double_gold"); });
  EXPECT_FALSE(ads_.IsRewardedVideoAvailable());
  EXPECT_EQ(ads_.Showing(), AdShowing::RewardedVideo);
  EXPECT_DOUBLE_EQ(ads_.SecondsLeft(), 5.0);

  Advance(4.9);
  EXPECT_EQ(Lines("rewarded"), Trace{});
  EXPECT_EQ(Lines("impression " + texts::MediationUnitRewardedVideo()).size(), 1u);
  EXPECT_FALSE(ads_.Close());  // the player must watch to the end
  Advance(0.1);
  EXPECT_EQ(Lines("rewarded"), Trace{"rewarded double_gold"});
  EXPECT_TRUE(ads_.CloseAllowed());

  EXPECT_TRUE(ads_.Close());
  EXPECT_EQ(ads_.Showing(), AdShowing::None);
  Advance(1);
  EXPECT_EQ(Lines("rewarded").size(), 1u);
  EXPECT_EQ(Lines("interstitial"), Trace{});  // no interstitial events for a video
  EXPECT_FALSE(ads_.IsRewardedVideoAvailable());
}

TEST_F(MediationTest, PauseHoldsTheCountdown) {
  Call([&] { ads_.LoadRewardedVideo(); });
  Advance(1);
  Call([&] { ads_.ShowRewardedVideo("skip_time"); });
  Advance(2);
  ads_.OnApplicationPause(true);
  Advance(30);
  EXPECT_NEAR(ads_.SecondsLeft(), 3.0, 1e-6);
  EXPECT_EQ(Lines("rewarded"), Trace{});
  ads_.OnApplicationPause(false);
  Advance(2.9);
  EXPECT_EQ(Lines("rewarded"), Trace{});
  Advance(0.1);
  EXPECT_EQ(Lines("rewarded"), Trace{"rewarded skip_time"});
}

TEST_F(MediationTest, BannerShowsOnlyOnceLoadedAndDisplayedAndGoesWhenDestroyed) {
  const std::string impression = "impression " + texts::MediationUnitBanner();
  Call([&] { ads_.LoadBanner(BannerSize::Smart, BannerPosition::Bottom); });
  Advance(1);
  EXPECT_FALSE(ads_.BannerVisible());
  Call([&] { ads_.DisplayBanner(); });
  EXPECT_TRUE(ads_.BannerVisible());
  EXPECT_EQ(ads_.BannerAt(), BannerPosition::Bottom);
  EXPECT_EQ(ads_.BannerHeight(), SimulatedMediation::kSmartBannerHeight);
  Advance(kFrame);
  EXPECT_EQ(Lines(impression).size(), 1u);
  Call([&] { ads_.DisplayBanner(); });  // already up: no second impression
  Advance(kFrame);
  EXPECT_EQ(Lines(impression).size(), 1u);

  ads_.DestroyBanner();
  EXPECT_FALSE(ads_.BannerVisible());

  // Displayed while loading: up as soon as it loads. Destroyed while
  // loading: its outcome never arrives.
  Call([&] {
    ads_.LoadBanner(BannerSize::Smart, BannerPosition::Top);
    ads_.DisplayBanner();
  });
  Advance(1);
  EXPECT_TRUE(ads_.BannerVisible());
  EXPECT_EQ(ads_.BannerAt(), BannerPosition::Top);
  Advance(kFrame);
  EXPECT_EQ(Lines(impression).size(), 2u);
  ads_.DestroyBanner();
  rec_.trace.clear();
  Call([&] { ads_.LoadBanner(BannerSize::Smart, BannerPosition::Top); });
  Advance(0.5);
  ads_.DestroyBanner();
  Advance(2);
  EXPECT_TRUE(rec_.trace.empty());
  EXPECT_FALSE(ads_.BannerVisible());
}

TEST_F(MediationTest, RefusalsAreReportedAndChangeNothing) {
  Engine engine;
  Recorder rec;
  rec.engine = &engine;
  SimulatedMediation ads(engine, 1, Fast());
  ads.SetEvents(rec.Events());

  ads.ShowInterstitial("before_init");
  ads.Init("", kAllUnits);  // no key: stays off
  EXPECT_FALSE(ads.Initialized());
  ads.Init("orvanel01", {AdUnit::Interstitial});
  ads.Init("other", kAllUnits);  // a second Init is ignored
  ads.LoadBanner(BannerSize::Smart, BannerPosition::Top);
  ads.LoadRewardedVideo();
  ads.LoadInterstitial();
  engine.Advance(1, kFrame);
  EXPECT_FALSE(ads.IsRewardedVideoAvailable());
  EXPECT_TRUE(ads.IsInterstitialReady());
  EXPECT_TRUE(log_.Contains(texts::MediationInitNoKey()));
  EXPECT_TRUE(log_.Contains(texts::MediationInitAgain()));

  // Not two at once: the interstitial is refused while one is on screen.
  ads_.LoadRewardedVideo();
  ads_.LoadInterstitial();
  Advance(1);
  ads_.ShowRewardedVideo("first");
  ads_.ShowInterstitial("second");
  Advance(kFrame);
  EXPECT_EQ(ads_.Showing(), AdShowing::RewardedVideo);
  EXPECT_TRUE(ads_.IsInterstitialReady());

  EXPECT_EQ(rec.trace, Trace{"interstitial_show_failed"});
  ASSERT_EQ(rec.errors.size(), 1u);
  EXPECT_EQ(rec.errors[0].code, SimulatedMediation::kErrorNotInitialized);
  ASSERT_EQ(rec_.errors.size(), 1u);
  EXPECT_EQ(rec_.errors[0].code, SimulatedMediation::kErrorAlreadyShowing);
}

TEST(MediationLifetime, WorkLeftQueuedAfterTheProviderIsGoneIsDropped) {
  Engine engine;
  int events = 0;
  {
    SimulatedMediation ads(engine, 1, Fast());
    MediationEvents e;
    e.interstitial_show_failed = [&](const MediationError&, const AdInfo&) { ++events; };
    ads.SetEvents(e);
    ads.ShowInterstitial("gone");  // queued, never delivered
  }
  engine.Advance(1, kFrame);
  EXPECT_EQ(events, 0);
}

// A fixed script; the trace holds every event with its revenue.
Trace RunScript(uint64_t seed) {
  RecordingLogSink log;
  ScopedLogSink scoped_log(log);
  Engine engine;
  Recorder rec;
  rec.engine = &engine;
  SimulatedMediation::Options options = Fast();
  options.fill_rate = 0.5;
  SimulatedMediation ads(engine, seed, options);
  ads.SetEvents(rec.Events());
  ads.Init("orvanel01", kAllUnits);
  for (int i = 0; i < 12; ++i) {
    ads.LoadInterstitial();
    ads.LoadBanner(BannerSize::Smart, BannerPosition::Bottom);
    ads.DisplayBanner();
    engine.Advance(1, kFrame);
    rec.trace.push_back(fmt::format("ready {}", ads.IsInterstitialReady()));
    ads.ShowInterstitial("script");
    engine.Advance(3, kFrame);
    ads.Close();
    ads.DestroyBanner();
  }
  return rec.trace;
}

TEST(MediationDeterminism, OneSeedOneRun) {
  Trace a = RunScript(42);
  EXPECT_EQ(a, RunScript(42));
  EXPECT_NE(a, RunScript(43));

  // Both outcomes happen, and revenue varies between impressions.
  auto count = [&](const std::string& prefix) {
    return std::count_if(a.begin(), a.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  EXPECT_GT(count("ready true"), 0);
  EXPECT_GT(count("ready false"), 0);
  EXPECT_GT(count("banner_load_failed"), 0);
  RecordingLogSink log;
  ScopedLogSink scoped_log(log);
  Engine engine;
  SimulatedMediation ads(engine, 42, Fast());
  Recorder rec;
  rec.engine = &engine;
  ads.SetEvents(rec.Events());
  ads.Init("orvanel01", kAllUnits);
  for (int i = 0; i < 2; ++i) {
    ads.LoadInterstitial();
    engine.Advance(1, kFrame);
    ads.ShowInterstitial("script");
    engine.Advance(3, kFrame);
    ads.Close();
  }
  ASSERT_EQ(rec.impressions.size(), 2u);
  EXPECT_NE(*rec.impressions[0].revenue, *rec.impressions[1].revenue);
}

TEST(MediationAutoLoad, ARewardedVideoIsKeptLoadedWithoutBeingAskedFor) {
  RecordingLogSink log;
  ScopedLogSink scoped_log(log);
  Engine engine;
  SimulatedMediation::Options options = Fast();
  options.auto_load_rewarded = true;
  options.rewarded_retry_seconds = 5;
  options.fill_rate = 0;
  SimulatedMediation ads(engine, 3, options);
  ads.Init("orvanel01", kAllUnits);
  engine.Advance(30, kFrame);
  EXPECT_FALSE(ads.IsRewardedVideoAvailable());
  ads.SetFillRate(1);
  engine.Advance(6.1, kFrame);  // the next attempt, 5 s after a failure, takes 1 s
  EXPECT_TRUE(ads.IsRewardedVideoAvailable());

  ads.ShowRewardedVideo("watch");
  engine.Advance(5.1, kFrame);
  ASSERT_TRUE(ads.Close());
  EXPECT_FALSE(ads.IsRewardedVideoAvailable());
  engine.Advance(1.1, kFrame);
  EXPECT_TRUE(ads.IsRewardedVideoAvailable());

  // Only for a provider set up for rewarded videos.
  Engine other;
  SimulatedMediation banner_only(other, 3, options);
  banner_only.Init("orvanel01", {AdUnit::Banner});
  banner_only.SetFillRate(1);
  other.Advance(2, kFrame);
  EXPECT_FALSE(banner_only.IsRewardedVideoAvailable());
  EXPECT_FALSE(log.Contains(texts::MediationNotInitialized(texts::MediationUnitRewardedVideo())));
}

TEST(MediationSettings, DefaultsFileAndFlags) {
  namespace fs = std::filesystem;
  Settings defaults = Settings::Defaults([](const char*) -> const char* { return nullptr; });
  EXPECT_EQ(defaults.ads_load_delay, 1.0);
  EXPECT_EQ(defaults.ads_fill_rate, 0.9);
  EXPECT_EQ(defaults.ads_video_seconds, 5.0);
  EXPECT_EQ(defaults.ads_revenue, 0.001);
  EXPECT_EQ(defaults.mediation_app_key, texts::MediationDefaultAppKey());
  EXPECT_EQ(defaults.mediation_app_key.size(), 9u);
  EXPECT_EQ(Settings{}.mediation_app_key, defaults.mediation_app_key);

  std::string pattern = (fs::temp_directory_path() / "clicker-mediation-XXXXXX").string();
  fs::path dir = mkdtemp(pattern.data());
  defaults.config_file = (dir / "settings.json").string();
  defaults.data_dir = (dir / "data").string();
  auto parse = [&](std::string file, std::vector<std::string> flags, Settings& out) {
    std::ofstream(defaults.config_file) << file;
    std::vector<const char*> argv = {"clicker"};
    for (const auto& f : flags) argv.push_back(f.c_str());
    return ParseSettings(static_cast<int>(argv.size()), argv.data(), defaults, out);
  };

  Settings s;
  ParseResult r = parse(R"({"ads_load_delay": 2.5, "ads_fill_rate": 0.25, "ads_video_seconds": 30,
                            "ads_revenue": 0.01, "mediation_app_key": "fromfile1"})",
                        {"--ads-fill-rate", "1", "--mediation-app-key", "fromflag1"}, s);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(s.ads_load_delay, 2.5);
  EXPECT_EQ(s.ads_fill_rate, 1.0);  // flag over file
  EXPECT_EQ(s.ads_video_seconds, 30.0);
  EXPECT_EQ(s.ads_revenue, 0.01);
  EXPECT_EQ(s.mediation_app_key, "fromflag1");
  SimulatedMediation::Options o = SimulatedMediation::Options::FromSettings(s);
  EXPECT_EQ(o.load_delay, 2.5);
  EXPECT_EQ(o.fill_rate, 1.0);
  EXPECT_EQ(o.video_seconds, 30.0);
  EXPECT_EQ(o.revenue, 0.01);

  // Negative times and rates are refused, naming the key or the flag.
  r = parse(R"({"ads_video_seconds": -1})", {}, s);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("ads_video_seconds"), std::string::npos);
  r = parse("{}", {"--ads-load-delay", "-0.5"}, s);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("--ads-load-delay"), std::string::npos);

  r = parse("{}", {"--help"}, s);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.message.find("--ads-fill-rate"), std::string::npos);
  EXPECT_NE(r.message.find(texts::SettingsHelpMediationAppKey()), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace clicker
