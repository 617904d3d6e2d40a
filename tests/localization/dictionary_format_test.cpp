// The asset format on small assets: cells, rows, merging, the errors that
// stop a load, quoted spans with their markers and escapes.
#include <string>
#include <vector>

#include "localization/localization_fixture.h"

namespace clicker::testing_l10n {
namespace {

class DictionaryFormat : public LocalizationTest {
 protected:
  static void Load(std::vector<TextAsset> assets) { L::DecodeLoadLang(assets); }
  // The error a load stops with ("" when it does not stop).
  static std::string LoadError(std::vector<TextAsset> assets) {
    try {
      Load(std::move(assets));
    } catch (const LocalizationLoadError& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(DictionaryFormat, CellsAreTrimmedAndEachHeaderCellIsALanguage) {
  Load({{"a.csv",
         " key , A ,\tB \n"
         "k,  hello  ,x\n"
         "wide,\u00a0no-break\u3000, \tword\t\r\n"}});
  EXPECT_EQ(Text("A", "k"), "hello");
  EXPECT_EQ(Text("B", "k"), "x");
  EXPECT_EQ(Text("A", "wide"), "no-break");
  EXPECT_EQ(Text("B", "wide"), "word");
  EXPECT_EQ(L::Dictionary.size(), 2u);  // cell 0 heads the keys, it is no language
}

TEST_F(DictionaryFormat, EmptyLinesSpaceOnlyLinesAndRowsWithoutAKeyAddNothing) {
  Load({{"a.csv",
         "key,A,B\n\n"
         "k1,one,uno\n"
         "   \n"
         ",orphan,huerfano\n"
         " \t ,x,y\n\n\n"
         "k2,two,dos\n"}});
  EXPECT_EQ(KeyCount("A"), 2u);
  EXPECT_EQ(KeyCount("B"), 2u);
  EXPECT_EQ(Text("A", "k2"), "two");
  EXPECT_EQ(Text("A", ""), std::nullopt);
}

TEST_F(DictionaryFormat, CellsPastTheHeaderAreIgnored) {
  Load({{"a.csv", "key,A\nk,one,extra,more\n"}});
  EXPECT_EQ(Text("A", "k"), "one");
  EXPECT_EQ(L::Dictionary.size(), 1u);
}

TEST_F(DictionaryFormat, AShortRowStopsTheLoadAndTheRowsBeforeItStay) {
  EXPECT_EQ(LoadError({{"short.csv", "key,A,B\nk1,a1,b1\nk2,a2\nk3,a3,b3\n"}}),
            texts::LocShortRow("short.csv", "k2", 2, 3));
  EXPECT_EQ(Text("A", "k1"), "a1");
  EXPECT_EQ(Text("B", "k1"), "b1");
  EXPECT_EQ(KeyCount("A"), 1u);
}

TEST_F(DictionaryFormat, AssetsMergeAndAKeyGivenTwiceStopsTheLoadAtItsRow) {
  EXPECT_EQ(LoadError({{"first.csv", "key,A,B\nk1,a1,b1\nk2,a2,b2\n"},
                       {"second.csv", "key,A,C\nk3,a3,c3\nk1,again,c1\nk4,a4,c4\n"}}),
            texts::LocDuplicateKey("second.csv", "A", "k1"));
  EXPECT_EQ(Text("A", "k1"), "a1");
  EXPECT_EQ(Text("A", "k3"), "a3");  // the second asset's rows before the duplicate
  EXPECT_EQ(Text("B", "k2"), "b2");
  EXPECT_EQ(Text("C", "k3"), "c3");
  EXPECT_EQ(Text("C", "k1"), std::nullopt);
  EXPECT_EQ(Text("A", "k4"), std::nullopt);
}

TEST_F(DictionaryFormat, EachLoadStartsFromAnEmptyDictionary) {
  Load({{"a.csv", "key,A\nk,one\n"}});
  Load({{"b.csv", "key,B\nk,uno\n"}, {"empty.csv", ""}});
  EXPECT_FALSE(L::Dictionary.contains("A"));
  EXPECT_EQ(Text("B", "k"), "uno");
}

// The folder's assets are read in the order of their names, whatever order
// they were written in, so the same duplicate fails in the same file.
TEST_F(DictionaryFormat, TheFolderIsReadInTheOrderOfItsFileNames) {
  UseAssets({{"b.csv", "key,A\nk,from b\n"}, {"a.csv", "key,A\nk,from a\nonly.a,x\n"}});
  try {
    L::ReadDefault();
    FAIL() << "the duplicate did not stop the load";
  } catch (const LocalizationLoadError& e) {
    EXPECT_EQ(e.what(), texts::LocDuplicateKey("b.csv", "A", "k"));
  }
  EXPECT_EQ(Text("A", "k"), "from a");
  EXPECT_EQ(Text("A", "only.a"), "x");
}

struct SpanCase {
  const char* name;
  const char* cell;  // as written in the asset, between "k," and ",after"
  const char* text;  // what the dictionary holds
};

void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }

class QuotedSpans : public DictionaryFormat, public ::testing::WithParamInterface<SpanCase> {};

TEST_P(QuotedSpans, KeepWhatTheyHoldThroughTheSplitting) {
  const SpanCase& c = GetParam();
  Load({{"a.csv", std::string("key,A,B\nk,") + c.cell + ",after\nnext,n,m\n"}});
  EXPECT_EQ(Text("A", "k"), c.text);
  EXPECT_EQ(Text("B", "k"), "after");
  EXPECT_EQ(Text("A", "next"), "n");
}

INSTANTIATE_TEST_SUITE_P(
    Cells, QuotedSpans,
    ::testing::Values(SpanCase{"Plain", "\"plain\"", "plain"}, SpanCase{"Comma", "\"one, two\"", "one, two"},
                      SpanCase{"LineBreak", "\"first\nsecond\"", "first\nsecond"},
                      SpanCase{"MarkerInside", "\"first<newline>second\"", "first\nsecond"},
                      SpanCase{"MarkerAndComma", "\"a,<newline>b\"", "a,\nb"},
                      SpanCase{"EscapedQuotesInside", "\"say \"\"hi\"\", then go\"", "say \"hi\", then go"},
                      SpanCase{"EscapedQuotesOutside", "a \"\"b\"\" c", "a \"b\" c"},
                      SpanCase{"TrimmedInside", "\"  padded  \"", "padded"},
                      SpanCase{"StrayQuote", "say \"hi", "say \"hi"},
                      SpanCase{"FormatPlaceholders", "{0} of {1}", "{0} of {1}"}),
    [](const ::testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.name); });

TEST_F(DictionaryFormat, AQuotedSpanThatComesTwiceAndTheHeaderKeepTheirPlaceholders) {
  // The second copy is rewritten with the first; the header is never turned back.
  Load({{"a.csv", "key,A,\"B,C\"\nk1,\"x, y\",\"x, y\"\nk2,\"x, y\",z\n"}});
  EXPECT_EQ(Text("A", "k1"), "x, y");
  EXPECT_EQ(Text("B{comma}C", "k1"), "x, y");
  EXPECT_EQ(Text("A", "k2"), "x, y");
}

TEST_F(DictionaryFormat, TheMarkerOutsideAQuotedSpanEndsTheRow) {
  EXPECT_EQ(LoadError({{"a.csv", "key,A,B\nk,one<newline>two,x\n"}}), texts::LocShortRow("a.csv", "k", 2, 3));
}

// A quote left open would swallow the rows below it, and the pattern's
// engine would walk the whole rest of the asset.
TEST_F(DictionaryFormat, AQuotedSpanWithNoEndInSightStopsTheLoad) {
  std::string asset = "key,A\nk0,fine\nk1,\"open\n";
  for (int row = 0; asset.size() < 4 * L::kMaxQuotedSpan; ++row) asset += "row" + std::to_string(row) + ",text\n";
  EXPECT_EQ(LoadError({{"open.csv", asset}}),
            texts::LocSpanTooLong("open.csv", static_cast<int64_t>(L::kMaxQuotedSpan)));
  asset += "k2,\"closed\"\n";  // far away, the quote's pair
  EXPECT_EQ(LoadError({{"open.csv", asset}}),
            texts::LocSpanTooLong("open.csv", static_cast<int64_t>(L::kMaxQuotedSpan)));
}

}  // namespace
}  // namespace clicker::testing_l10n
