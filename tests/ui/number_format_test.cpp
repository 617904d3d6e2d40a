// Numbers and waits as each language writes them, from the shipped dictionary.
#include "ui/number_format.h"

#include <gtest/gtest.h>

#include <climits>

#include "localization/localization_fixture.h"

namespace clicker::testing_l10n {
namespace {

namespace n = numbers;

// One expected row of the table below: a language's dictionary name, a value, and its full and
// shortened forms. The value is 64 bits wide, so both ends of the int range fit, and so would
// larger amounts.
struct Written {
  const char* language;
  int64_t value;
  const char* grouped;
  const char* compact;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Written. A failing case then prints its language and value instead of the raw bytes of the
// struct.
void PrintTo(const Written& c, std::ostream* os) { *os << c.language << " " << c.value; }

// Joins the dictionary fixture to the table, so that each row runs as a test of its own.
class NumbersByLanguage : public LocalizationTest, public testing::WithParamInterface<Written> {
 protected:
  // The dictionary has to be read before the test body asks for a style, since the marks and unit
  // words come from it.
  void SetUp() override { L::ReadDefault(); }
};

// Compact cuts and does not round: 999,999 gives 999K, not 1M, and 1,250,000 gives 1.2M. Values
// below ten thousand, such as 9,999, stay whole, and a zero decimal is dropped, so 225,000 is
// 225K.
TEST_P(NumbersByLanguage, GroupedAndCompact) {
  const Written& w = GetParam();
  const n::NumberStyle style = n::StyleOf(w.language);
  EXPECT_EQ(n::Grouped(w.value, style), w.grouped);
  EXPECT_EQ(n::Compact(w.value, style), w.compact);
}

// "\u00a0" is the no-break space the Russian and Spanish texts use.
INSTANTIATE_TEST_SUITE_P(Shipped, NumbersByLanguage,
                         testing::Values(Written{"English", 0, "0", "0"}, Written{"English", 9'999, "9,999", "9,999"},
                                         Written{"English", 225'000, "225,000", "225K"},
                                         Written{"English", 12'345, "12,345", "12.3K"},
                                         Written{"English", 999'999, "999,999", "999K"},
                                         Written{"English", 1'250'000, "1,250,000", "1.2M"},
                                         Written{"English", INT_MAX, "2,147,483,647", "2.1B"},
                                         Written{"English", INT_MIN, "-2,147,483,648", "-2.1B"},
                                         Written{"Russian", 225'000, "225\u00a0000", "225\u00a0тыс."},
                                         Written{"Russian", INT_MAX, "2\u00a0147\u00a0483\u00a0647", "2,1\u00a0млрд"},
                                         Written{"Spanish", 1'250'000, "1.250.000", "1,2\u00a0M"},
                                         Written{"Spanish", INT_MAX, "2.147.483.647", "2,1\u00a0MM"}),
                         [](const testing::TestParamInfo<Written>& info) {
                           // Test names may hold no minus sign and must differ, so a negative
                           // value gets the word Minus. Adding one before negating keeps even the
                           // lowest 64-bit value from overflowing; INT_MIN therefore appears as
                           // Minus2147483647, told apart from INT_MAX by the word.
                           return std::string(info.param.language) + "_" + (info.param.value < 0 ? "Minus" : "") +
                                  std::to_string(info.param.value < 0 ? -(info.param.value + 1) : info.param.value);
                         });

TEST_F(LocalizationTest, WaitsInTheirTwoLargestUnitsAndDecimalsWithTheLanguagesMark) {
  L::ReadDefault();
  const n::NumberStyle en = n::StyleOf("English"), ru = n::StyleOf("Russian");
  EXPECT_EQ(n::Duration(225'000 / 5, en), "12 h 30 min");
  EXPECT_EQ(n::Duration(42'000, en), "11 h 40 min");
  EXPECT_EQ(n::Duration(185, en), "3 min 5 s");
  EXPECT_EQ(n::Duration(9, en), "9 s");
  // 429,496,729 s is 4971 days and 2,329 s. The second unit is written even at zero, and the 38
  // minutes left over are dropped.
  EXPECT_EQ(n::Duration(INT_MAX / 5, en), "4971 d 0 h");
  // A negative wait is shown as zero.
  EXPECT_EQ(n::Duration(-3, en), "0 s");
  EXPECT_EQ(n::Duration(42'000, ru), "11 ч 40 мин");
  EXPECT_EQ(n::Decimal(1.965f, en), "1.965");
  EXPECT_EQ(n::Decimal(1.965f, ru), "1,965");
  EXPECT_EQ(n::Decimal(2.0f, ru), "2");
  // Fitted: whole while it has few enough digits.
  EXPECT_EQ(n::Fitted(999'999, 6, en), "999,999");
  // Seven digits are over the limit of six, so the compact form takes over.
  EXPECT_EQ(n::Fitted(1'000'000, 6, en), "1M");
  // No dictionary column: the English forms.
  EXPECT_EQ(n::Grouped(1'000, n::StyleOf("Klingon")), "1,000");
}

}  // namespace
}  // namespace clicker::testing_l10n
