/*
 * Turns Unix seconds into a UTC calendar date and time, then into text. ToUtcDateTime splits the
 * seconds into a day number and a time of day, and CivilFromDays does the calendar part with
 * integer arithmetic alone. FormatUtc converts once, then walks the pattern from left to right, so
 * output depends only on its two arguments.
 */
#include "base/date_time.h"

#include <iterator>

#include <fmt/format.h>

namespace clicker {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's
// civil_from_days). Eras of 400 years start on 0000-03-01, which puts the
// leap day last in each year of the computation.
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day) {
  days += 719468;  // shift the epoch to 0000-03-01
  // C++ division truncates toward zero, so negative days are biased to round down: -1 gives era -1
  // and doe 146096, not era 0 and doe -1.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;                                    // 0..146096
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0..399
  // Day 0 of 1970 is 719468 here: era 4, doe 135080, yoe 369, doy 306, mp 10, hence 1 January of
  // 369 + 1600 + 1.
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // 0..365
  const int64_t mp = (5 * doy + 2) / 153;                                     // 0..11, March first
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close a year that began in March, so they belong to the next calendar
  // year.
  year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

// Needs pos <= text.size(), or substr throws. Near the end substr comes back shorter and simply
// fails to match.
bool StartsWith(std::string_view text, size_t pos, std::string_view token) {
  return text.substr(pos, token.size()) == token;
}

// Expects 0..99; a larger value would give a character that is no digit.
void AppendTwoDigits(std::string& out, int value) {
  out.push_back(static_cast<char>('0' + value / 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

UtcDateTime ToUtcDateTime(int64_t unix_seconds) {
  // Floor division: times before 1970 still have a 0..86399 time of day.
  int64_t days = unix_seconds / kSecondsPerDay;
  int64_t secs = unix_seconds % kSecondsPerDay;
  // Second -1 becomes day -1 with 86399 left, which is 1969-12-31 23:59:59.
  if (secs < 0) {
    secs += kSecondsPerDay;
    days -= 1;
  }
  UtcDateTime t{};
  CivilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(secs / 3600);
  t.minute = static_cast<int>(secs / 60 % 60);
  t.second = static_cast<int>(secs % 60);
  return t;
}

std::string FormatUtc(int64_t unix_seconds, std::string_view format) {
  const UtcDateTime t = ToUtcDateTime(unix_seconds);
  std::string out;
  out.reserve(format.size() + 8);
  size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (StartsWith(format, i, "yyyy")) {
      if (t.year >= 0) {
        fmt::format_to(std::back_inserter(out), "{:04}", t.year);
      } else {
        // The sign is written apart because a width of 4 would count it: year -5 gives "-0005",
        // not "-005".
        fmt::format_to(std::back_inserter(out), "-{:04}", -t.year);
      }
      i += 4;
    } else if (StartsWith(format, i, "MM")) {
      AppendTwoDigits(out, t.month);
      i += 2;
    } else if (StartsWith(format, i, "dd")) {
      AppendTwoDigits(out, t.day);
      i += 2;
    } else if (StartsWith(format, i, "HH")) {
      AppendTwoDigits(out, t.hour);
      i += 2;
    } else if (StartsWith(format, i, "mm")) {
      AppendTwoDigits(out, t.minute);
      i += 2;
    } else if (StartsWith(format, i, "ss")) {
      AppendTwoDigits(out, t.second);
      i += 2;
    } else if (c == '\'') {
      size_t close = format.find('\'', i + 1);
      // An unclosed quote puts i one past the end below, which still ends the loop.
      if (close == std::string_view::npos) close = format.size();
      out.append(format.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (c == '\\' && i + 1 < format.size()) {
      out.push_back(format[i + 1]);
      i += 2;
    } else {
      out.push_back(c);
      i += 1;
    }
  }
  return out;
}

}  // namespace clicker
