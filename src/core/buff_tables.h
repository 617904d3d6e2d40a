#pragma once
// What the grant counters buy on each level: the gold table of the gold
// levels, the damage table of the enemy levels, the quotas that open the next
// level and the health cuts. Each value follows its formula up to the row's
// limit and keeps the value at the limit above it.
#include <optional>
#include <string>

#include "text/texts.h"

namespace clicker::buffs {

struct GoldValues {
  int Gold = 0;
  int GoldAuto = 0;
  float Sec = 0;
  bool goldCapped = false;  // PlusGold past its limit: its button goes off
};

struct DamageValue {
  int Damage = 0;
  bool capped = false;  // PlusDamage past its limit: its button goes off
};

// Levels without a row (enemy levels, numbers out of range) give nothing.
std::optional<GoldValues> GoldFor(int level, int plusGold, int plusGoldAuto, int minusSec);
std::optional<DamageValue> DamageFor(int level, int plusDamage);
std::optional<int> Quota(int level);
// The "/quota" suffix of a gold level's grant label; Empty for other levels.
const std::string& QuotaSuffix(int level);
std::optional<int> HealthCut(int level, bool tester);

// MinusHealth grants past this only switch the button off.
inline constexpr int kMaxHealthCuts = 50;

// The interval label's number: widened to double, rounded to 4 places with
// midpoints to even, shortest form ("2", "0.25", "1.965").
std::string FormatSeconds(float sec);

}  // namespace clicker::buffs
