// The one UTF-8 reader: what it takes and refuses, and how it counts.
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <ostream>

namespace clicker::utf8 {
namespace {

// One byte string and the expected verdict. The name becomes part of the test's name, so it must
// be unique and hold only letters, digits and underscores.
struct Sequence {
  const char* name;
  std::string bytes;
  bool valid;
  char32_t code;  // of the first sequence, when valid
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of a dump of
// the struct.
void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }

class Sequences : public ::testing::TestWithParam<Sequence> {};

TEST_P(Sequences, AreTakenOnlyInTheirShortestFormAndWithinUnicode) {
  const Sequence& one = GetParam();
  EXPECT_EQ(IsValid(one.bytes), one.valid);
  const std::optional<Decoded> decoded = DecodeAt(one.bytes, 0);
  // Validation and decoding must agree on every case. The assert stops the test before an empty
  // optional is dereferenced.
  ASSERT_EQ(decoded.has_value(), one.valid);
  if (one.valid) {
    EXPECT_EQ(decoded->code, one.code);
    // Each valid case is a single sequence, so its decoded length must cover the whole string.
    EXPECT_EQ(decoded->length, one.bytes.size());
  }
}

// Many cases sit on either side of a limit: C1 BF would give 0x7F, which fits in one byte and is
// refused, while C2 80 gives 0x80, the lowest two-byte value. Nul is built from a count and a
// character because a literal would end at its zero byte and give an empty string.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sequences,
    ::testing::Values(
        Sequence{"Ascii", "A", true, U'A'}, Sequence{"Nul", std::string(1, '\0'), true, 0},
        Sequence{"TwoBytes", "\xC3\xA9", true, 0xE9}, Sequence{"Lowest2", "\xC2\x80", true, 0x80},
        Sequence{"ThreeBytes", "\xE2\x82\xAC", true, 0x20AC}, Sequence{"Lowest3", "\xE0\xA0\x80", true, 0x800},
        Sequence{"JustBeforeSurrogates", "\xED\x9F\xBF", true, 0xD7FF},
        Sequence{"JustAfterSurrogates", "\xEE\x80\x80", true, 0xE000},
        Sequence{"FourBytes", "\xF0\x9F\x92\x8E", true, 0x1F48E},
        Sequence{"Highest", "\xF4\x8F\xBF\xBF", true, 0x10FFFF}, Sequence{"Overlong2", "\xC0\xAF", false, 0},
        Sequence{"Overlong2High", "\xC1\xBF", false, 0}, Sequence{"Overlong3", "\xE0\x80\xAF", false, 0},
        Sequence{"Overlong3High", "\xE0\x9F\xBF", false, 0}, Sequence{"Overlong4", "\xF0\x8F\xBF\xBF", false, 0},
        Sequence{"FirstSurrogate", "\xED\xA0\x80", false, 0}, Sequence{"LastSurrogate", "\xED\xBF\xBF", false, 0},
        Sequence{"PastTheLast", "\xF4\x90\x80\x80", false, 0}, Sequence{"LeadF5", "\xF5\x80\x80\x80", false, 0},
        Sequence{"LeadFF", "\xFF", false, 0}, Sequence{"StrayContinuation", "\x80", false, 0},
        Sequence{"Cut2", "\xC3", false, 0}, Sequence{"Cut3", "\xE2\x82", false, 0},
        Sequence{"Cut4", "\xF0\x9F\x92", false, 0}, Sequence{"ContinuationMissing", "\xE2\x41\xAC", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8Text, IsValidOnlyWhenEverySequenceIs) {
  EXPECT_TRUE(IsValid(""));
  EXPECT_TRUE(IsValid("Gr\xC3\xBC\xC3\x9F \xF0\x9F\x92\x8E!"));
  EXPECT_FALSE(IsValid("Gr\xC3\xBC\xC3"));           // cut at the end
  EXPECT_FALSE(IsValid("ok \xED\xA0\x80 then ok"));  // a surrogate in the middle
  // Decoding starts anywhere: the second character of a text.
  const std::optional<Decoded> second = DecodeAt("a\xE2\x82\xAC", 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->code, 0x20ACu);
  // A position equal to the size yields no result rather than a read past the end.
  EXPECT_FALSE(DecodeAt("a", 1));
}

// Counting is what a reader sees, so a broken byte is one character too.
TEST(Utf8Text, CountsCutsAndPopsWholeCharacters) {
  struct Case {
    std::string text;
    std::size_t count;
    std::string first_two;
    std::string without_last;
  };
  // Expected values are byte strings, so a cut inside a character shows up: popping the last é of
  // the third case must remove both C3 and A9. The empty text must pass through all three
  // functions unchanged.
  const Case cases[] = {
      {"", 0, "", ""},
      {"abc", 3, "ab", "ab"},
      {"\xC3\xA9t\xC3\xA9", 3, "\xC3\xA9t", "\xC3\xA9t"},
      {"\xF0\x9F\x92\x8E\xE2\x82\xAC", 2, "\xF0\x9F\x92\x8E\xE2\x82\xAC", "\xF0\x9F\x92\x8E"},
      {"\xFF!", 2, "\xFF!", "\xFF"},
      {"\x80\x80x", 1, "\x80\x80x", "\x80\x80"},  // leading continuations go with the first byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(CountCodePoints(c.text), c.count);
    EXPECT_EQ(Prefix(c.text, 2), c.first_two);
    // PopBack edits its argument in place, so it works on a copy and the case stays intact.
    std::string popped = c.text;
    PopBack(popped);
    EXPECT_EQ(popped, c.without_last);
  }
}

}  // namespace
}  // namespace clicker::utf8
