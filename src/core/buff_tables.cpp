/*
 * Turns a level number and raw grant counters into gold, damage, quota and health-cut values by
 * looking the level up in one of two constant tables. Even levels 0 to 10 have a row in the gold
 * table and odd levels 1 to 11 in the enemy table, so asking for the wrong kind of level gives
 * nullopt or the empty suffix. Nothing is remembered between calls.
 */
#include "core/buff_tables.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace clicker::buffs {

namespace {

// Starts at add and gains mul per grant until limit: {2, 5, 50} gives 5 at 0 grants, 105 at 50 and
// still 105 at 51.
struct Linear {
  int mul, add, limit;
  int At(int n) const { return mul * std::min(n, limit) + add; }
};

struct GoldRow {
  int level;
  Linear gold, goldAuto;
  float secBase;
  int secLimit;
  int quota;
  texts::PlainText quotaSuffix;
};

constexpr GoldRow kGold[] = {
    {0, {1, 1, 30}, {1, 1, 20}, 2.0f, 50, 5, texts::QuotaSuffixLevel0},
    {2, {2, 5, 50}, {2, 5, 40}, 2.35f, 60, 15, texts::QuotaSuffixLevel2},
    {4, {3, 10, 50}, {3, 10, 40}, 3.05f, 80, 35, texts::QuotaSuffixLevel4},
    {6, {4, 15, 55}, {4, 15, 45}, 4.1f, 110, 100, texts::QuotaSuffixLevel6},
    {8, {5, 20, 80}, {5, 20, 70}, 5.15f, 140, 300, texts::QuotaSuffixLevel8},
    {10, {6, 25, 105}, {6, 25, 95}, 6.55f, 180, 700, texts::QuotaSuffixLevel10},
};

struct EnemyRow {
  int level;
  Linear damage;
  int cut, testerCut;
};

constexpr EnemyRow kEnemy[] = {
    {1, {1, 5, 60}, 2500, 20000},  {3, {2, 10, 80}, 3000, 20000},  {5, {3, 15, 80}, 4000, 20000},
    {7, {4, 20, 90}, 5500, 20000}, {9, {5, 25, 130}, 8000, 50000}, {11, {6, 30, 160}, 12000, 90000},
};

const GoldRow* FindGold(int level) {
  for (const auto& row : kGold)
    if (row.level == level) return &row;
  return nullptr;
}

const EnemyRow* FindEnemy(int level) {
  for (const auto& row : kEnemy)
    if (row.level == level) return &row;
  return nullptr;
}

}  // namespace

std::optional<GoldValues> GoldFor(int level, int plusGold, int plusGoldAuto, int minusSec) {
  const GoldRow* row = FindGold(level);
  if (!row) return std::nullopt;
  GoldValues v;
  v.Gold = row->gold.At(plusGold);
  v.GoldAuto = row->goldAuto.At(plusGoldAuto);
  // Single precision on purpose: the interval and its label follow float sums.
  float n = static_cast<float>(std::min(minusSec, row->secLimit));
  // Each row's secLimit fits its secBase so that the interval bottoms out near 0.25 s and stays
  // positive: 2.0 - 50 * 0.035 on level 0, 6.55 - 180 * 0.035 on level 10. Changing one means
  // changing the other.
  v.Sec = n * -0.035f + row->secBase;
  // Strictly greater: on level 0 the 30th grant already reaches the top value of 31, and the 31st
  // sets the flag.
  v.goldCapped = plusGold > row->gold.limit;
  return v;
}

std::optional<DamageValue> DamageFor(int level, int plusDamage) {
  const EnemyRow* row = FindEnemy(level);
  if (!row) return std::nullopt;
  return DamageValue{row->damage.At(plusDamage), plusDamage > row->damage.limit};
}

std::optional<int> Quota(int level) {
  const GoldRow* row = FindGold(level);
  return row ? std::optional<int>(row->quota) : std::nullopt;
}

const std::string& QuotaSuffix(int level) {
  const GoldRow* row = FindGold(level);
  return row ? row->quotaSuffix() : texts::Empty();
}

std::optional<int> HealthCut(int level, bool tester) {
  const EnemyRow* row = FindEnemy(level);
  if (!row) return std::nullopt;
  return tester ? row->testerCut : row->cut;
}

std::string FormatSeconds(float sec) {
  double d = static_cast<double>(sec);
  // nearbyint rounds half to even in the default rounding mode.
  if (std::fabs(d) < 1e16) d = std::nearbyint(d * 1e4) / 1e4;
  // The shortest form would show the widened float's error digits without the rounding above. From
  // 1e16 up a double has no fraction left to round.
  return fmt::format("{}", d);
}

}  // namespace clicker::buffs
