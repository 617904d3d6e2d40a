// Stored counters stop at the top of the 32-bit range: a wrap would turn a
// long play time or a busy level into a negative count.
#include <functional>
#include <limits>
#include <string>

#include "ads/ad_initialize.h"
#include "ads/ad_show.h"
#include "core/game_fixture.h"
#include "core/level_system.h"
#include "engine/mediation.h"

namespace clicker::testing_game {
namespace {

// Pushes stored counters past the largest 32-bit value and expects them to stay there. Each case
// puts the maximum in the store, starts the game on it and makes one game call that counts again;
// the two launch counters need no such call, because starting the game is itself the count. The
// maximum has to be stored before the launch under test, so the game works from it.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

struct Counter {
  const char* name;
  // A function, not a string, so the key is built inside the running test and not while the case
  // list is set up.
  std::function<std::string()> key;
  // Counts once more on a started game.
  std::function<void(Engine&, const GameSceneRefs&)> count;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const Counter& c, std::ostream* os) { *os << c.name; }

class CountersTest : public GameTest, public ::testing::WithParamInterface<Counter> {};

// Counters raised by a launch are set before it.
using CountersAtLaunch = GameTest;
TEST_F(CountersAtLaunch, StopAtTheTop) {
  // The first run writes its own start values, launch counts among them, so it must be over before
  // the maximum is stored.
  Install();
  Set(texts::KeyLaunchCount(), kMax);
  Set(texts::KeyLaunchCountSinceClear(), kMax);
  LaunchAndStart();
  EXPECT_EQ(Get(texts::KeyLaunchCount()), kMax);
  EXPECT_EQ(Get(texts::KeyLaunchCountSinceClear()), kMax);
}

TEST_P(CountersTest, StopsAtTheTop) {
  Install();
  const std::string key = GetParam().key();
  store.SetInt(key, kMax);
  LaunchAndStart();
  GetParam().count(*engine, scene);
  // Plain 32-bit addition would turn 2147483647 + 1 into -2147483648 here.
  EXPECT_EQ(store.GetInt(key), kMax);
}

// The last argument turns each case name into the test name suffix, so names must be unique and
// free of spaces. TimePlayed advances 2.5 s, which spans two of its one-second ticks.
INSTANTIATE_TEST_SUITE_P(
    Game, CountersTest,
    ::testing::Values(Counter{"TimePlayed", [] { return texts::KeyTimePlayed(); },
                              [](Engine& engine, const GameSceneRefs&) { engine.Advance(2.5, 0.02); }},
                      Counter{"LevelClicks", [] { return texts::KeyLevelClicks(0); },
                              [](Engine&, const GameSceneRefs& scene) { scene.clickers[0]->SaveClick(); }},
                      Counter{"SkipLevelCount", [] { return texts::KeySkipLevelCount(); },
                              [](Engine&, const GameSceneRefs& scene) { scene.levelSystem->SkipLevel(); }},
                      Counter{"BannerLoadCount", [] { return texts::KeyBannerLoadCount(); },
                              [](Engine&, const GameSceneRefs& scene) {
                                scene.adInitialize->BannerAdLoadedEvent(AdInfo{});
                              }},
                      Counter{"InterstitialCount", [] { return texts::KeyInterstitialCount(); },
                              [](Engine&, const GameSceneRefs& scene) { scene.adShow->WaitWatchAds(); }},
                      // Tester mode raises both counters of a press at once.
                      Counter{"AdRequestsInTesterMode", [] { return texts::KeyAdRequestsPlusGold(0); },
                              [](Engine&, const GameSceneRefs& scene) {
                                // Set on the buff directly, so the press takes the tester path
                                // without waiting for the periodic check.
                                scene.buffs[0]->Cheats = true;
                                scene.buffs[0]->ShowAdsBtnF_PlusGold();
                              }},
                      Counter{"AdWatchedInTesterMode", [] { return texts::KeyAdWatchedPlusDamage(1); },
                              [](Engine&, const GameSceneRefs& scene) {
                                // Level 1 because the damage button belongs to enemy levels, which
                                // have odd numbers.
                                scene.buffs[1]->Cheats = true;
                                scene.buffs[1]->ShowAdsBtnT_PlusDamage();
                              }},
                      Counter{"AdWatchedByAnAdvertisement", [] { return texts::KeyAdWatchedPlusGold(0); },
                              [](Engine&, const GameSceneRefs& scene) {
                                // The event arguments are empty, so the pending tag and level are
                                // what lead the reward to level 0's gold counter.
                                ADInitialize::NameRewardAD = texts::PlusGoldTag();
                                ADInitialize::NameRewardADLevel = 0;
                                scene.adInitialize->OnRewardedVideoAdRewarded({}, AdInfo{});
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clicker::testing_game
