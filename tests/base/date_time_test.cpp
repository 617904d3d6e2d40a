#include "base/date_time.h"

#include <ctime>

#include <gtest/gtest.h>

namespace clicker {
namespace {

constexpr const char* kGameFormat = "yyyy-MM-dd HH:mm:ss";

TEST(FormatUtc, GameFormatAtKnownInstants) {
  struct Case {
    int64_t unix_seconds;
    const char* expected;
  };
  const Case cases[] = {
      {0, "1970-01-01 00:00:00"},
      {-1, "1969-12-31 23:59:59"},  // before the epoch: floor, not truncate
      {-2208988800, "1900-01-01 00:00:00"},
      {951782400, "2000-02-29 00:00:00"},  // leap day of a 400-year century
      {1704067199, "2023-12-31 23:59:59"},
      {1704067200, "2024-01-01 00:00:00"},
      {1709210096, "2024-02-29 12:34:56"},
      {1709251200, "2024-03-01 00:00:00"},
      {1798584515, "2026-12-29 22:48:35"},
      {2147483647, "2038-01-19 03:14:07"},  // last second of 32-bit time_t
      {2147483648, "2038-01-19 03:14:08"},
      {4107542399, "2100-02-28 23:59:59"},  // 2100 is not a leap year
      {4107542400, "2100-03-01 00:00:00"},
      {253402300799, "9999-12-31 23:59:59"},
      {253402300800, "10000-01-01 00:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatUtc(c.unix_seconds, kGameFormat), c.expected) << c.unix_seconds;
  }
  EXPECT_EQ(FormatUtc(1798584515, kGameFormat).size(), 19u);
}

// The C library's UTC conversion as a reference, one instant per day plus an
// odd time of day, across four centuries around the epoch.
TEST(FormatUtc, AgreesWithGmtimeDayByDay) {
  for (int64_t t = -2208988800 + 3723; t < 4102444800; t += 86400 + 17) {
    const time_t tt = static_cast<time_t>(t);
    std::tm tm{};
    ASSERT_NE(gmtime_r(&tt, &tm), nullptr);
    char expected[32];
    std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &tm);
    ASSERT_EQ(FormatUtc(t, kGameFormat), expected) << t;
  }
}

TEST(FormatUtc, PatternSyntax) {
  constexpr int64_t t = 1709210096;  // 2024-02-29 12:34:56
  struct Case {
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {"", ""},
      {"dd/MM/yyyy", "29/02/2024"},
      {"HH'h'mm", "12h34"},
      {"'yyyy MM' yyyy", "yyyy MM 2024"},
      {"\\y\\M yyyy", "yM 2024"},
      {"'it''s'", "its"},  // two quoted runs, nothing between
      {"yyyy 'unclosed mm", "2024 unclosed mm"},
      {"ss\\", "56\\"},  // a trailing backslash stays
      {"yyy", "yyy"},    // not a token: copied
      {"MMM", "02M"},
      {"hh:mm tt", "hh:34 tt"},              // 12-hour tokens are not supported
      {"Date: yyyy", "Date: 2024"},          // 'D', 'a', 't', 'e' are no tokens
      {"yyyy年MM月dd日", "2024年02月29日"},  // UTF-8 passes through untouched
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatUtc(t, c.format), c.expected) << c.format;
  }
}

}  // namespace
}  // namespace clicker
