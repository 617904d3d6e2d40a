// The buff tables through the real level panels: values, labels and the
// capped buttons, for every level at 0 grants, at the limit and past it.
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "core/buff_tables.h"
#include "core/game_fixture.h"
#include "engine/ui/button.h"

namespace clicker::testing_game {
namespace {

// One row holds the three stored grant counts, then what the panel must make of them.
struct GoldCase {
  int level;
  int plusGold, plusGoldAuto, minusSec;
  int gold, goldAuto;
  float sec;
  std::string secText;
  // The button goes off only when the count is past the limit, not at it: on level 0, 30 grants
  // already give the top value of 31 but leave the button on, and 31 grants switch it off.
  bool goldButtonOff;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GoldCase; otherwise a failure prints the case as raw bytes.
void PrintTo(const GoldCase& c, std::ostream* os) {
  *os << "level " << c.level << ", grants " << c.plusGold << "/" << c.plusGoldAuto << "/" << c.minusSec;
}

class GoldTable : public GameTest, public ::testing::WithParamInterface<GoldCase> {};

TEST_P(GoldTable, GrantCountsSetValuesLabelsAndTheCappedButton) {
  const GoldCase& c = GetParam();
  Install();
  Set(texts::KeyCurrentLevel(), 11);  // keeps the quota check out of the way
  Set(texts::KeyAdWatchedPlusGold(c.level), c.plusGold);
  Set(texts::KeyAdWatchedPlusGoldAuto(c.level), c.plusGoldAuto);
  Set(texts::KeyAdWatchedMinusSec(c.level), c.minusSec);
  Launch();  // values are computed at creation from the stored counters

  Buff& b = buff(c.level);
  EXPECT_EQ(b.Gold, c.gold);
  EXPECT_EQ(b.GoldAuto, c.goldAuto);
  // Sec is a float reached by arithmetic, so it is compared within a few units in the last place;
  // the label below is compared exactly.
  EXPECT_FLOAT_EQ(b.Sec, c.sec);
  EXPECT_EQ(label(c.level, panel::kGoldPerTap), std::to_string(c.gold) + texts::GoldPerTapSuffix());
  EXPECT_EQ(label(c.level, panel::kIdleGold), std::to_string(c.goldAuto) + texts::IdleGoldSuffix());
  EXPECT_EQ(label(c.level, panel::kInterval), texts::IntervalPrefix() + c.secText + texts::IntervalSuffix());
  EXPECT_EQ(AdButton(c.level, panel::kPlusGold).interactable, !c.goldButtonOff);
  // Neither the idle cap nor the interval floor switches a button off.
  EXPECT_TRUE(AdButton(c.level, panel::kPlusGoldAuto).interactable);
  EXPECT_TRUE(AdButton(c.level, panel::kMinusSec).interactable);
}

INSTANTIATE_TEST_SUITE_P(
    EveryGoldLevel, GoldTable,
    ::testing::Values(
        GoldCase{0, 0, 0, 0, 1, 1, 2.0f, "2", false}, GoldCase{0, 1, 1, 1, 2, 2, 1.965f, "1.965", false},
        GoldCase{0, 30, 20, 50, 31, 21, 0.25f, "0.25", false}, GoldCase{0, 31, 21, 51, 31, 21, 0.25f, "0.25", true},
        GoldCase{2, 0, 0, 0, 5, 5, 2.35f, "2.35", false}, GoldCase{2, 50, 40, 60, 105, 85, 0.25f, "0.25", false},
        GoldCase{2, 51, 41, 61, 105, 85, 0.25f, "0.25", true}, GoldCase{4, 0, 0, 0, 10, 10, 3.05f, "3.05", false},
        GoldCase{4, 50, 40, 80, 160, 130, 0.25f, "0.25", false}, GoldCase{4, 51, 41, 81, 160, 130, 0.25f, "0.25", true},
        GoldCase{6, 0, 0, 0, 15, 15, 4.1f, "4.1", false}, GoldCase{6, 55, 45, 110, 235, 195, 0.25f, "0.25", false},
        GoldCase{6, 56, 46, 111, 235, 195, 0.25f, "0.25", true}, GoldCase{8, 0, 0, 0, 20, 20, 5.15f, "5.15", false},
        GoldCase{8, 80, 70, 140, 420, 370, 0.25f, "0.25", false},
        GoldCase{8, 81, 71, 141, 420, 370, 0.25f, "0.25", true}, GoldCase{10, 0, 0, 0, 25, 25, 6.55f, "6.55", false},
        GoldCase{10, 1, 1, 1, 31, 31, 6.515f, "6.515", false},
        GoldCase{10, 105, 95, 180, 655, 595, 0.25f, "0.25", false},
        GoldCase{10, 5000, 5000, 5000, 655, 595, 0.25f, "0.25", true}),
    [](const ::testing::TestParamInfo<GoldCase>& i) {
      // Parameter names must be unique within the suite and use only letters, digits and
      // underscores. A level appears in several rows, so the counts are part of the name.
      const GoldCase& c = i.param;
      return "Level" + std::to_string(c.level) + "_Gold" + std::to_string(c.plusGold) + "_Idle" +
             std::to_string(c.plusGoldAuto) + "_Sec" + std::to_string(c.minusSec);
    });

struct DamageCase {
  int level, plusDamage, damage;
  bool buttonOff;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << "level " << c.level << ", " << c.plusDamage << " damage grants";
}

class DamageTable : public GameTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamageTable, PlusDamageGrantsSetDamageLabelAndTheCappedButton) {
  const DamageCase& c = GetParam();
  Install();
  Set(texts::KeyAdWatchedPlusDamage(c.level), c.plusDamage);
  Launch();
  EXPECT_EQ(buff(c.level).Damage, c.damage);
  EXPECT_EQ(label(c.level, panel::kInfoDamage), std::to_string(c.damage) + texts::DamageSuffix());
  EXPECT_EQ(AdButton(c.level, panel::kPlusDamage).interactable, !c.buttonOff);
  // This button depends on its own count, which is 0 here, so the damage cap must not touch it.
  EXPECT_TRUE(AdButton(c.level, panel::kMinusHealth).interactable);
}

// The gain per grant grows with the level: level 1 gives 5 + 1 * 60 = 65, level 3 gives 10 + 2 *
// 80 = 170 and level 11 gives 30 + 6 * 160 = 990. The third row of each level is one grant past
// the limit, where only the button changes.
INSTANTIATE_TEST_SUITE_P(
    EveryEnemyLevel, DamageTable,
    ::testing::Values(DamageCase{1, 0, 5, false}, DamageCase{1, 60, 65, false}, DamageCase{1, 61, 65, true},
                      DamageCase{3, 0, 10, false}, DamageCase{3, 80, 170, false}, DamageCase{3, 81, 170, true},
                      DamageCase{5, 0, 15, false}, DamageCase{5, 80, 255, false}, DamageCase{5, 81, 255, true},
                      DamageCase{7, 0, 20, false}, DamageCase{7, 90, 380, false}, DamageCase{7, 91, 380, true},
                      DamageCase{9, 0, 25, false}, DamageCase{9, 130, 675, false}, DamageCase{9, 131, 675, true},
                      DamageCase{11, 0, 30, false}, DamageCase{11, 160, 990, false}, DamageCase{11, 161, 990, true}),
    [](const ::testing::TestParamInfo<DamageCase>& i) {
      return "Level" + std::to_string(i.param.level) + "_Damage" + std::to_string(i.param.plusDamage);
    });

// A capped button that the advertising side switched on again is switched
// off again by the next grant; the value stays at its cap.
TEST_F(GameTest, CappedButtonIsSwitchedOffAgainAfterTheNextGrant) {
  Install();
  Set(texts::KeyCurrentLevel(), 11);
  Set(texts::KeyAdWatchedPlusGold(0), 31);
  Set(texts::KeyAdWatchedPlusDamage(1), 61);
  Launch();
  auto* gold = &AdButton(0, panel::kPlusGold);
  auto* damage = &AdButton(1, panel::kPlusDamage);
  // Stands in for the advertising side, which may switch buttons on without looking at the caps.
  gold->interactable = damage->interactable = true;
  Set(texts::KeyAdWatchedPlusGold(0), 32);
  Set(texts::KeyAdWatchedPlusDamage(1), 62);
  // The argument is not the level: the quota tests below pass 0 for gold levels from 0 to 10,
  // while the enemy panel here is given 1.
  buff(0).CheckAdsCount(0);
  buff(1).CheckAdsCount(1);
  EXPECT_EQ(buff(0).Gold, 31);
  EXPECT_EQ(buff(1).Damage, 65);
  EXPECT_FALSE(gold->interactable);
  EXPECT_FALSE(damage->interactable);
}

// Grant counts in a save can be anything in the int range: their sum stops
// at its top instead of overflowing (UBSan found it on the largest values).
TEST_F(GameTest, GrantCountsAtTheTopOfTheRangeSumToTheTop) {
  Install();
  Launch();
  // Two counters at this value already exceed an int, and signed overflow is undefined behaviour,
  // so the sum has to be limited while it is built, not afterwards.
  const int top = std::numeric_limits<int>::max();
  Set(texts::KeyAdWatchedPlusGold(0), top);
  Set(texts::KeyAdWatchedPlusGoldAuto(0), top);
  Set(texts::KeyAdWatchedMinusSec(0), top);
  Set(texts::KeyAdWatchedPlusDamage(1), top);
  Set(texts::KeyAdWatchedMinusHealth(1), top);
  buff(0).CheackAdWatchedCount();
  buff(1).CheackAdWatchedCount();
  EXPECT_EQ(buff(0).ValueWatchAds, top);
  EXPECT_EQ(buff(1).ValueWatchAds, top);
}

// The suffix is written out here and not taken from the label texts, so a wrong quota text shows
// up as a failure.
struct QuotaCase {
  int level, quota;
  std::string suffix;
};

void PrintTo(const QuotaCase& c, std::ostream* os) { *os << "level " << c.level << ", quota " << c.quota; }

class Quota : public GameTest, public ::testing::WithParamInterface<QuotaCase> {};

// Grants of all three gold buffs count; the quota opens the next level once,
// and only while this level is the highest open one.
TEST_P(Quota, ReachingTheQuotaOpensTheNextLevelAndStartsItsHits) {
  const QuotaCase& c = GetParam();
  Install();
  // The level under test must be the highest open one, or meeting its quota would open nothing.
  Set(texts::KeyCurrentLevel(), c.level);
  Launch();
  Buff& b = buff(c.level);
  // Spreads one grant less than the quota over the three counters, with the remainder on MinusSec.
  // For a quota of 15, third is 4 and the counts are 4, 4 and 6, which make 14. A counter left out
  // of the sum would show in the total.
  const int third = (c.quota - 1) / 3;
  Set(texts::KeyAdWatchedPlusGold(c.level), third);
  Set(texts::KeyAdWatchedPlusGoldAuto(c.level), third);
  Set(texts::KeyAdWatchedMinusSec(c.level), c.quota - 1 - 2 * third);
  b.CheckAdsCount(0);
  EXPECT_EQ(b.ValueWatchAds, c.quota - 1);
  EXPECT_EQ(label(c.level, panel::kWatchCount), std::to_string(c.quota - 1) + c.suffix);
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), c.level);
  EXPECT_FALSE(hitting(c.level + 1));

  // One more MinusSec grant meets the quota exactly: 4 + 4 + 7 = 15.
  Set(texts::KeyAdWatchedMinusSec(c.level), c.quota - 2 * third);
  b.CheckAdsCount(0);
  EXPECT_EQ(label(c.level, panel::kWatchCount), std::to_string(c.quota) + c.suffix);
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), c.level + 1);
  EXPECT_TRUE(hitting(c.level + 1));

  // Further grants open nothing more.
  Set(texts::KeyAdWatchedPlusGold(c.level), third + 10);
  // The sum is now well over the quota, but the current level has moved on, so this panel no
  // longer holds the highest open level.
  b.CheckAdsCount(0);
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), c.level + 1);
}

INSTANTIATE_TEST_SUITE_P(EveryGoldLevel, Quota,
                         ::testing::Values(QuotaCase{0, 5, "/5"}, QuotaCase{2, 15, "/15"}, QuotaCase{4, 35, "/35"},
                                           QuotaCase{6, 100, "/100"}, QuotaCase{8, 300, "/300"},
                                           QuotaCase{10, 700, "/700"}),
                         [](const ::testing::TestParamInfo<QuotaCase>& i) {
                           return "Level" + std::to_string(i.param.level);
                         });

// A quota met before a restart that did not open the next level does so when
// the panel is created.
TEST_F(GameTest, QuotaMetBeforeARestartOpensTheNextLevelAtCreation) {
  Install();
  // Level 0 has a quota of 5, met here by one kind alone. No CheckAdsCount call follows, so the
  // opening can only come from the launch.
  Set(texts::KeyAdWatchedPlusGoldAuto(0), 5);
  Launch();
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 1);
  EXPECT_TRUE(hitting(1));
  EXPECT_TRUE(buff(0).Activate);
}

// The cut is what one grant takes off the health; testerCut replaces it while tester mode is on.
struct CutCase {
  int level, cut, testerCut;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << "level " << c.level << ", cut " << c.cut; }

class HealthCut : public GameTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(HealthCut, MinusHealthGrantsCutUpToFiftyTimesThenSwitchTheButtonOff) {
  const CutCase& c = GetParam();
  Install();
  // The start value is far above the largest total taken in a row, 12000 + 90000 on level 11, so
  // the health never nears 0 and the beating of an enemy stays out of this test.
  Set(texts::KeyEnemyHealth(c.level), 1'000'000);
  Launch();
  Buff& b = buff(c.level);
  // No step runs after Launch, so the panel's own health is set here instead of relying on the
  // stored value having been read.
  b.Health = 1'000'000;
  auto* button = &AdButton(c.level, panel::kMinusHealth);

  Set(texts::KeyAdWatchedMinusHealth(c.level), 1);
  b.CheckDmgEnemy();
  EXPECT_EQ(b.Health, 1'000'000 - c.cut);
  EXPECT_EQ(Get(texts::KeyEnemyHealth(c.level)), 1'000'000 - c.cut);
  EXPECT_EQ(label(c.level, panel::kHealth), std::to_string(1'000'000 - c.cut));

  // Tester mode is switched on after the launch and must apply to the very next cut, so it cannot
  // be read once at start-up.
  Set(texts::KeyTesterMode(), 1);
  // The count jumps from 1 to 50, yet one call makes one cut: the count only decides whether a cut
  // is still allowed. On level 1 the health goes from 997500 to 977500.
  Set(texts::KeyAdWatchedMinusHealth(c.level), 50);
  b.CheckDmgEnemy();
  EXPECT_EQ(b.Health, 1'000'000 - c.cut - c.testerCut);
  EXPECT_TRUE(button->interactable);

  // The 51st grant is past the limit: the health stays as it was and the button goes off, whereas
  // the 50th still cut and left it on.
  Set(texts::KeyAdWatchedMinusHealth(c.level), 51);
  b.CheckDmgEnemy();
  EXPECT_EQ(b.Health, 1'000'000 - c.cut - c.testerCut);
  EXPECT_FALSE(button->interactable);
}

INSTANTIATE_TEST_SUITE_P(EveryEnemyLevel, HealthCut,
                         ::testing::Values(CutCase{1, 2500, 20000}, CutCase{3, 3000, 20000}, CutCase{5, 4000, 20000},
                                           CutCase{7, 5500, 20000}, CutCase{9, 8000, 50000}, CutCase{11, 12000, 90000}),
                         [](const ::testing::TestParamInfo<CutCase>& i) {
                           return "Level" + std::to_string(i.param.level);
                         });

// The cut may take the health below 0; the next hit beats the enemy, the cut
// itself does not.
TEST_F(GameTest, CutBelowZeroLeavesTheBeatingToTheNextHit) {
  Install();
  Set(texts::KeyCurrentLevel(), 1);
  Set(texts::KeyEnemyHealth(1), 1000);
  LaunchAndStart();
  // One grant on level 1 takes 2500, so a health of 1000 ends at -1500 and is kept that way, not
  // raised to 0.
  Set(texts::KeyAdWatchedMinusHealth(1), 1);
  buff(1).CheckDmgEnemy();
  EXPECT_EQ(buff(1).Health, -1500);
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 1);
  // The hit timer has been running since the start, so one second brings the hit that finds the
  // health below 0, sets it to 0 and opens level 2.
  engine->Advance(1.0);
  EXPECT_EQ(buff(1).Health, 0);
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 2);
}

// Gold rows belong to the even levels 0 to 10 and enemy rows to the odd levels 1 to 11. Any other
// level tried here gives a result that tests false, so callers have to check it before using it.
TEST(BuffTables, LevelsWithoutARowGiveNothing) {
  for (int level : {-1, 1, 3, 12, 100}) {
    EXPECT_FALSE(buffs::GoldFor(level, 0, 0, 0)) << level;
    EXPECT_FALSE(buffs::Quota(level)) << level;
  }
  for (int level : {-1, 0, 2, 10, 12}) {
    EXPECT_FALSE(buffs::DamageFor(level, 0)) << level;
    EXPECT_FALSE(buffs::HealthCut(level, false)) << level;
  }
}

TEST(BuffTables, IntervalLabelRoundsTheWidenedValueToFourPlacesHalfToEven) {
  struct Case {
    float sec;
    const char* text;
  };
  // The ties are real ones: 0.03125, 0.09375 and 0.15625 are exact in binary, so the even
  // neighbour decides. Values such as 1.965f are not exact, and their tail must vanish in the
  // rounding. Trailing zeros are dropped, so 2.0 reads "2".
  const Case cases[] = {
      {2.0f, "2"},          {0.25f, "0.25"},      {1.965f, "1.965"},     // 1.96500003... as a double
      {0.3f, "0.3"},        {2.35f, "2.35"},      {0.03125f, "0.0312"},  // 312.5 -> 312
      {0.09375f, "0.0938"},                                              // 937.5 -> 938
      {0.15625f, "0.1562"},                                              // 1562.5 -> 1562
      {0.12344f, "0.1234"}, {0.12346f, "0.1235"},
  };
  for (const Case& c : cases) EXPECT_EQ(buffs::FormatSeconds(c.sec), c.text) << c.sec;
}

// The label texts have the lengths the panels are laid out for.
TEST(BuffTables, LabelTextsHaveTheirByteLengths) {
  const std::pair<std::string, size_t> fixed[] = {
      {texts::GoldPerTapSuffix(), 15},   {texts::IdleGoldSuffix(), 17},    {texts::IntervalPrefix(), 8},
      {texts::IntervalSuffix(), 4},      {texts::QuotaSuffixLevel0(), 2},  {texts::QuotaSuffixLevel2(), 3},
      {texts::QuotaSuffixLevel4(), 3},   {texts::QuotaSuffixLevel6(), 4},  {texts::QuotaSuffixLevel8(), 4},
      {texts::QuotaSuffixLevel10(), 4},  {texts::DamageSuffix(), 17},      {texts::CoinPrefix(), 1},
      {texts::AutoClickRateSuffix(), 2}, {texts::AnalyticsTapEvent(), 21}, {texts::LastLevelLog(), 11},
  };
  // size() counts bytes and not characters, so swapping a plain letter or space for a multi-byte
  // one fails here even if the label looks the same.
  for (const auto& [text, bytes] : fixed) EXPECT_EQ(text.size(), bytes) << text;
}

}  // namespace
}  // namespace clicker::testing_game
