/*
 * Turns integers, decimals and second counts into text with a language's separators and unit
 * formats. StyleOf builds a NumberStyle from the dictionary, Current caches the result, and the
 * formatting functions use that one unless given another. Fitted picks Grouped or Compact by digit
 * count, and both rely on Digits for the separators. A unit format that fmt rejects falls back to
 * plain digits, so a faulty translation does not stop the frame.
 */
#include "ui/number_format.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <map>

#include "engine/ui/text.h"
#include "localization/localization_manager.h"
#include "text/texts.h"

namespace clicker::numbers {

namespace {

// What stands between the digits of a sample such as "1,000" or "1.5".
std::string Between(const std::string& sample, const std::string& fallback) {
  // Cutting from the first to the last non-digit byte keeps a separator of several bytes whole.
  // The sample must hold just one separator: "1,000,000" would give ",000,". A sample with none,
  // or with one at either end, gives the fallback.
  const size_t first = sample.find_first_not_of("0123456789");
  const size_t last = sample.find_last_not_of("0123456789");
  if (first == std::string::npos || first == 0 || last + 1 >= sample.size()) return fallback;
  return sample.substr(first, last - first + 1);
}

std::string Digits(uint64_t magnitude, const std::string& group) {
  std::string plain = std::to_string(magnitude);
  std::string out;
  out.reserve(plain.size() + plain.size() / 3 * group.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    // A separator goes in wherever the digits left are a multiple of three: 1234567 has six left
    // at i = 1 and three at i = 4, giving 1,234,567.
    if (i > 0 && (plain.size() - i) % 3 == 0) out += group;
    out += plain[i];
  }
  return out;
}

std::string Fill(const std::string& format, const std::string& a) {
  try {
    return fmt::format(fmt::runtime(format), a);
  } catch (const fmt::format_error&) {
    return a;
  }
}

std::string Fill(const std::string& format, int64_t a, int64_t b) {
  try {
    return fmt::format(fmt::runtime(format), a, b);
  } catch (const fmt::format_error&) {
    // Only the larger unit survives a bad format.
    return std::to_string(a);
  }
}

}  // namespace

NumberStyle StyleOf(const std::string& language) {
  // Starts from the English defaults; a key that is missing or empty leaves its default in place.
  NumberStyle style;
  auto column = LocalizationManager::Dictionary.find(language);
  if (column == LocalizationManager::Dictionary.end()) return style;
  auto text = [&](texts::PlainText key, std::string& into) {
    auto it = column->second.find(key());
    if (it != column->second.end() && !it->second.empty()) into = it->second;
  };
  std::string grouping, decimal;
  text(texts::FeelKeyNumberGrouping, grouping);
  text(texts::FeelKeyNumberDecimal, decimal);
  style.group = Between(grouping, style.group);
  style.decimal = Between(decimal, style.decimal);
  text(texts::FeelKeyNumberThousand, style.thousand);
  text(texts::FeelKeyNumberMillion, style.million);
  text(texts::FeelKeyNumberBillion, style.billion);
  text(texts::FeelKeyTimeDays, style.days);
  text(texts::FeelKeyTimeHours, style.hours);
  text(texts::FeelKeyTimeMinutes, style.minutes);
  text(texts::FeelKeyTimeSeconds, style.seconds);
  return style;
}

const NumberStyle& Current() {
  // Keyed by the dictionary's size too: a test or a reload may bring another.
  static std::map<std::pair<std::string, size_t>, NumberStyle> styles;
  const std::string& language = LocalizationManager::NowLanguage;
  const auto column = LocalizationManager::Dictionary.find(language);
  const size_t size = column == LocalizationManager::Dictionary.end() ? 0 : column->second.size();
  auto key = std::make_pair(language, size);
  auto it = styles.find(key);
  if (it == styles.end()) it = styles.emplace(key, StyleOf(language)).first;
  // Map entries stay where they are when others are added, so references returned earlier remain
  // valid.
  return it->second;
}

std::string Grouped(int64_t value, const NumberStyle& style) {
  // Negating as unsigned keeps the lowest int64_t defined, since its magnitude does not fit the
  // signed type.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return (value < 0 ? "-" : "") + Digits(magnitude, style.group);
}

std::string Compact(int64_t value, const NumberStyle& style) {
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  if (magnitude < 10'000) return Grouped(value, style);
  struct Unit {
    uint64_t size;
    const std::string* format;
  };
  const Unit units[] = {{1'000'000'000, &style.billion}, {1'000'000, &style.million}, {1'000, &style.thousand}};
  // Units run from largest to smallest, so the first one that fits is the right one.
  for (const Unit& unit : units) {
    if (magnitude < unit.size) continue;
    const uint64_t whole = magnitude / unit.size;
    std::string shown = Digits(whole, style.group);
    // One decimal while there are fewer than three digits before it.
    if (whole < 100) {
      // Division cuts the rest: 1,250,000 leaves 250,000, and 250,000 / 100,000 is 2, so it reads
      // 1.2M. A zero tenth is dropped, so 2,000,000 reads 2M.
      const uint64_t tenth = magnitude % unit.size / (unit.size / 10);
      if (tenth != 0) shown += style.decimal + std::to_string(tenth);
    }
    return (value < 0 ? "-" : "") + Fill(*unit.format, shown);
  }
  return Grouped(value, style);
}

std::string Fitted(int64_t value, int digits, const NumberStyle& style) {
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // The sign is not counted as a digit. With a limit of 7, 9,999,999 stays whole and 10,000,000
  // becomes 10M.
  return static_cast<int>(std::to_string(magnitude).size()) <= digits ? Grouped(value, style) : Compact(value, style);
}

std::string Decimal(double value, const NumberStyle& style) {
  // Rounding to four places removes the noise of a float widened to double: 0.1f would otherwise
  // print as 0.10000000149011612.
  std::string text = fmt::format("{}", std::nearbyint(value * 1e4) / 1e4);
  if (const size_t dot = text.find('.'); dot != std::string::npos) text.replace(dot, 1, style.decimal);
  return text;
}

std::string Duration(int64_t seconds, const NumberStyle& style) {
  if (seconds < 0) seconds = 0;
  // The remainder is cut to whole units of the next size: 90,000 seconds are 1 day and 3,600 left,
  // so 1 d 1 h.
  if (seconds >= 86'400) return Fill(style.days, seconds / 86'400, seconds % 86'400 / 3'600);
  if (seconds >= 3'600) return Fill(style.hours, seconds / 3'600, seconds % 3'600 / 60);
  if (seconds >= 60) return Fill(style.minutes, seconds / 60, seconds % 60);
  try {
    return fmt::format(fmt::runtime(style.seconds), seconds);
  } catch (const fmt::format_error&) {
    return std::to_string(seconds);
  }
}

}  // namespace clicker::numbers

namespace clicker {

void NumberLabel::Update() {
  const std::string& language = LocalizationManager::NowLanguage;
  // Value is read only on the first pass and on a language change, so it must be set before the
  // first Update; changing it later does not redraw the label by itself.
  if (shown_ && language == language_) return;
  language_ = language;
  shown_ = true;
  if (Label) Label->text = numbers::Grouped(Value);
}

}  // namespace clicker
