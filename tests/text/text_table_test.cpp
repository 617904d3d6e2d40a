/*
 * Tests both ends of the game's texts: the built-in table with its generated accessor functions,
 * and the textgen code that parses definition files and scrambles the block. The table tests read
 * entries through TextTable and compare them with the raw spans and bytes behind it. The parser
 * tests pass in-memory files to AddFile in order, call Finish, and only then look at errors and
 * entries. An entry's index is its position across the files, so several tests begin with three
 * filler entries, the third of them empty.
 */
#include "text/texts.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../../tools/text_def_parser.h"
#include "text/text_table_data.h"

namespace clicker {
namespace {

using textgen::DefParser;

TEST(TextTable, LeadingEntriesAreFixed) {
  EXPECT_EQ(TextTable::Text(0), "Orvanel Tap");
  EXPECT_EQ(texts::GameTagline(), "Tap, earn, beat the monsters");
  // Index 2 is pinned from both sides: the enum value here, and the parser's rule, tested in
  // ChecksTheWholeTable, that entry 2 must be empty.
  EXPECT_EQ(static_cast<int>(TextId::Empty), 2);
  EXPECT_EQ(TextTable::Text(2), "");
  EXPECT_EQ(TextTable::Count(), kTextCount);
}

TEST(TextTable, HandsOutTheSameObjectEveryTime) {
  const std::string& title = texts::GameTitle();
  // Addresses are compared, not contents, so an accessor that rebuilt an equal string in another
  // place would fail.
  EXPECT_EQ(&title, &texts::GameTitle());
  EXPECT_EQ(&title, &TextTable::Text(0));
  // Decoding every other entry must not move the ones already handed out.
  for (int n = 0; n < TextTable::Count(); ++n) TextTable::Text(n);
  // If decoding later entries moved the storage, the reference taken at the top would dangle; the
  // next check reads through that old reference.
  EXPECT_EQ(&title, &texts::GameTitle());
  EXPECT_EQ(title, "Orvanel Tap");
}

TEST(TextTable, OutOfRangeReadsAsEmpty) {
  // -1 and Count() are the nearest misses on each side. 65536 catches an index narrowed to 16
  // bits, which would turn into 0 and return the title.
  for (int n : {-1, INT_MIN, TextTable::Count(), 65536, INT_MAX}) {
    EXPECT_EQ(TextTable::Text(n), "") << n;
  }
}

TEST(TextTable, BlockHoldsTheTextsBackToBackScrambled) {
  // Running end of the previous span. Each entry must start exactly there, so gaps and overlaps
  // both fail; an empty entry has length 0 and leaves the next one at the same offset.
  std::size_t end = 0;
  for (int n = 0; n < TextTable::Count(); ++n) {
    const text_data::TextSpan span = text_data::kSpans[n];
    EXPECT_EQ(span.offset, end) << "entry " << n;
    // Lengths are in bytes, not characters, so a text with multi-byte UTF-8 has a span longer than
    // its visible length.
    EXPECT_EQ(TextTable::Text(n).size(), span.length) << "entry " << n;
    EXPECT_TRUE(textgen::IsValidUtf8(TextTable::Text(n))) << "entry " << n;
    end = span.offset + span.length;
  }
  EXPECT_EQ(end, TextTable::BlockSize());

  // The explicit length matters because scrambled data may contain zero bytes, which would end a C
  // string early.
  const std::string_view stored(reinterpret_cast<const char*>(text_data::kScrambled), TextTable::BlockSize());
  EXPECT_EQ(stored.find("Orvanel"), std::string_view::npos) << "block is stored in the clear";
}

// The generator scrambles and the table unscrambles with separate code; they
// must agree on bytes above 0x7F and past position 255, where the key repeats.
TEST(TextTable, UnscrambleRoundTripsUtf8) {
  // Mixes characters of one, two, three and four bytes. One copy is 28 bytes, so the loop stops at
  // 22 copies, 616 bytes, well past position 255.
  const std::string utf8 = "Münze ×2 🪙 — “ok”";
  std::string block;
  while (block.size() < 600) block += utf8;
  for (const unsigned char key : std::vector<unsigned char>{0x00, 0xA7, 0xFF}) {
    std::vector<unsigned char> bytes = textgen::ScrambleBlock(block, key);
    ASSERT_EQ(bytes.size(), block.size());
    // Without this check, a scrambler and unscrambler that both did nothing would pass the round
    // trip.
    EXPECT_NE(std::string(bytes.begin(), bytes.end()), block) << int{key};
    text_data::Unscramble(bytes, key);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), block) << int{key};
  }
}

// Turns the errors into plain strings so a test can compare the whole list, and a failure prints
// the messages rather than just a count.
std::vector<std::string> Problems(const DefParser& parser) {
  std::vector<std::string> out;
  for (const auto& e : parser.errors()) out.push_back(e.Describe());
  return out;
}

TEST(TextDefParser, ReadsEntriesInFileThenLineOrder) {
  DefParser parser;
  parser.AddFile("a.def",
                 "# header\n"
                 "\n"
                 "First = \"one\"\r\n"
                 "  Second=\"tab\\there\"  \t\n");
  // Line numbers restart here while entry positions carry on, which puts Empty at index 2 as the
  // table requires. A # inside the quotes is text.
  parser.AddFile("b.def",
                 "   # indented comment\n"
                 "Empty = \"\"\n"
                 "Quoted = \"say \\\"hi\\\" \\\\ bye\\n\"\n"
                 "Coin2 = \"Münze ×2 🪙 # not a comment\"");  // no final newline
  parser.Finish();
  ASSERT_EQ(Problems(parser), std::vector<std::string>{});

  struct Want {
    std::string name, text, file;
    int line;
  };
  // The Coin2 literal is split before the 2 because a hex escape takes every hex digit that
  // follows; unsplit, \x97 and 2 would be read as one escape.
  const std::vector<Want> want = {
      {"First", "one", "a.def", 3},
      {"Second", "tab\there", "a.def", 4},
      {"Empty", "", "b.def", 2},
      {"Quoted", "say \"hi\" \\ bye\n", "b.def", 3},
      {"Coin2",
       "M\xC3\xBCnze \xC3\x97"
       "2 \xF0\x9F\xAA\x99 # not a comment",
       "b.def", 4},
  };
  ASSERT_EQ(parser.entries().size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto& got = parser.entries()[i];
    EXPECT_EQ(got.name, want[i].name) << i;
    EXPECT_EQ(got.text, want[i].text) << i;
    EXPECT_EQ(got.file, want[i].file) << i;
    EXPECT_EQ(got.line, want[i].line) << i;
  }
}

TEST(TextDefParser, RejectsBadLines) {
  struct Case {
    const char* line;
    const char* message;
  };
  // Each message is only a fragment to search for, so the rest of the wording can change without
  // breaking the case.
  const Case cases[] = {
      {"lower = \"x\"", "name 'lower' must be PascalCase"},
      {"Snake_Case = \"x\"", "must be PascalCase"},
      {"9Lives = \"x\"", "must be PascalCase"},
      {"= \"x\"", "expected a name"},
      {"Name \"x\"", "expected '='"},
      {"Name", "expected '='"},
      {"Name = x", "expected a double-quoted text"},
      {"Name = 'x'", "expected a double-quoted text"},
      {"Name = \"open", "missing closing quote"},
      {"Name = \"ends in a backslash\\", "missing closing quote"},
      {"Name = \"a \\x b\"", "bad escape '\\x'"},
      {"Name = \"a \\r b\"", "bad escape '\\r'"},
      {"Name = \"x\" trailing", "unexpected text after the closing quote"},
      {"Name = \"x\" # comment", "unexpected text after the closing quote"},
      {"Name = \"caf\xE9\"", "not valid UTF-8"},           // Latin-1
      {"Name = \"\xC0\xAF\"", "not valid UTF-8"},          // overlong '/'
      {"Name = \"\xED\xA0\x80\"", "not valid UTF-8"},      // surrogate
      {"Name = \"\xF0\x9F\x8E\"", "not valid UTF-8"},      // cut short
      {"Name = \"\xF4\x90\x80\x80\"", "not valid UTF-8"},  // past U+10FFFF
      {"A = \"again\"", "duplicate name 'A' (first at case.def:1)"},
      {"Name = \"{0} left\"", "needs a name starting with a-z"},
      {"Name = \"{} left\"", "needs a name starting with a-z"},
      {"Name = \"{Count} left\"", "needs a name starting with a-z"},
      {"Name = \"{a-b}\"", "may hold only letters, digits and _"},
      {"Name = \"{count:q}\"", "must end in a type"},
      {"Name = \"{n:d} and {n}\"", "'n' is used with two types"},
      {"Name = \"{open\"", "is not closed"},
      {"Name = \"a } b\"", "a single '}'"},
  };
  for (const Case& c : cases) {
    DefParser parser;
    parser.AddFile("case.def", std::string("A = \"a\"\nB = \"b\"\nEmpty = \"\"\n") + c.line + "\n");
    parser.Finish();
    const auto problems = Problems(parser);
    // One mistake must give one message, not a chain of follow-up errors. The assert also protects
    // the problems[0] reads below.
    ASSERT_EQ(problems.size(), 1u) << c.line;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(problems[0].rfind("case.def:4: ", 0), 0u) << problems[0];
    EXPECT_NE(problems[0].find(c.message), std::string::npos) << problems[0];
    EXPECT_EQ(parser.entries().size(), 3u) << "bad line was kept: " << c.line;
  }
}

TEST(TextDefParser, FormatsNameTheirParametersAndStorePositions) {
  DefParser parser;
  // Five placeholders give four parameters: name takes 0 at first sight and its second use reuses
  // 0, then n, total and share take 1, 2 and 3. The type follows the format: d is an integer, f a
  // real, and no format a string.
  parser.AddFile("a.def",
                 "A = \"a\"\nB = \"b\"\nEmpty = \"\"\n"
                 "Score = \"{name}: {n:d} of {total:>4d} ({share:.1f}%), {name} {{ok}}\"\n"
                 "Braces = \"{{plain}}\"\n");
  parser.Finish();
  ASSERT_EQ(Problems(parser), std::vector<std::string>{});
  const auto& score = parser.entries()[3];
  ASSERT_EQ(score.params.size(), 4u);
  const std::pair<const char*, textgen::ParamType> want[] = {{"name", textgen::ParamType::String},
                                                             {"n", textgen::ParamType::Integer},
                                                             {"total", textgen::ParamType::Integer},
                                                             {"share", textgen::ParamType::Real}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(score.params[i].name, want[i].first);
    EXPECT_EQ(score.params[i].type, want[i].second) << want[i].first;
  }
  EXPECT_EQ(score.stored, "{0}: {1:d} of {2:>4d} ({3:.1f}%), {0} {{ok}}");
  const auto& braces = parser.entries()[4];
  EXPECT_TRUE(braces.params.empty());
  // A text without parameters is stored with its braces already single, whereas Score keeps {{ok}}
  // doubled because it still has to go through formatting.
  EXPECT_EQ(braces.stored, "{plain}");
}

// The generated functions format the stored positional texts.
TEST(TextTable, FormatsFillTheirPlaceholders) {
  EXPECT_EQ(texts::LevelTitleGold(3), "Gold mine 3");
  EXPECT_EQ(texts::KeyEnemyHealth(11), "EnemyHealth_11");
  EXPECT_EQ(texts::MediationShown("banner", "main"), "Mediation: showing banner for placement 'main'");
  // The expected text has literal braces next to a filled placeholder, so doubled braces must come
  // out single after formatting.
  EXPECT_NE(texts::SettingsNotObject("s.json").find("s.json must hold a JSON object ({ ... })"), std::string::npos);
}

TEST(TextDefParser, ChecksTheWholeTable) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::string problem;
  };
  const Case cases[] = {
      {{{"a.def", "A = \"a\"\nB = \"b\"\nC = \"c\"\n"}}, "a.def:3: entry 2 (C) must be the empty text"},
      {{{"a.def", "A = \"a\"\n"}, {"b.def", "B = \"\"\n"}},
       "b.def:1: too few entries (2); entry 2 must be the empty text"},
      {{{"a.def", "A = \"a\"\nB = \"b\"\nEmpty = \"\"\n"}, {"b.def", "\nA = \"x\"\n"}},
       "b.def:2: duplicate name 'A' (first at a.def:1)"},
  };
  for (const Case& c : cases) {
    DefParser parser;
    for (const auto& [file, content] : c.files) parser.AddFile(file, content);
    parser.Finish();
    EXPECT_EQ(Problems(parser), std::vector<std::string>{c.problem});
  }
}

}  // namespace
}  // namespace clicker
