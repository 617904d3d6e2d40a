#pragma once
// Dates as the game shows them: UTC only, independent of locale and time zone.
#include <cstdint>
#include <string>
#include <string_view>

namespace clicker {

struct UtcDateTime {
  int64_t year;
  int month;   // 1..12
  int day;     // 1..31
  int hour;    // 0..23
  int minute;  // 0..59
  int second;  // 0..59
};

UtcDateTime ToUtcDateTime(int64_t unix_seconds);

// Formats with a subset of .NET custom date patterns:
//   yyyy  year, at least 4 digits     MM dd  month, day (2 digits)
//   HH    hour 00..23                 mm ss  minute, second (2 digits)
//   'x'   text in single quotes, copied as is (an unclosed quote runs to the end)
//   \c    the character c, copied as is
// Anything else, including letters not making one of the tokens above, is
// copied unchanged. "yyyy-MM-dd HH:mm:ss" gives "2026-12-29 22:48:35".
std::string FormatUtc(int64_t unix_seconds, std::string_view format);

}  // namespace clicker
