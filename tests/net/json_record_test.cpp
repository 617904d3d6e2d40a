// Records read from JSON by exact field names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/json_record.h"

namespace clicker {
namespace {

// Feeds JSON texts to ReadJsonRecord and ReadJsonList and checks the values read, the defaults
// that stay and the error texts. Sample is the target record; non-zero initialisers such as count
// 7 tell an untouched field from one set to zero. ReadFields ties each JSON name to a member, and
// ExpectDefaults compares a record with a freshly built Sample. Good inputs have plain tests,
// while the bad ones are BadCase rows that one parameterised test runs in turn.
struct Sample {
  std::string name = "none";
  int count = 7;
  int64_t big = -1;
  float ratio = 0.5f;
  double price = 1.0;
  bool on = false;
};

// The tests pass only the type Sample to the readers, so this name and signature are the link
// between them. A member without a line here keeps its default whatever the JSON says.
void ReadFields(JsonFields& read, Sample& s) {
  read("name", s.name);
  read("count", s.count);
  read("big", s.big);
  read("ratio", s.ratio);
  read("price", s.price);
  read("on", s.on);
}

// Exact comparison of the floats holds because both sides come from the same initialisers, with no
// arithmetic between.
void ExpectDefaults(const Sample& s) {
  Sample d;
  EXPECT_EQ(s.name, d.name);
  EXPECT_EQ(s.count, d.count);
  EXPECT_EQ(s.big, d.big);
  EXPECT_EQ(s.ratio, d.ratio);
  EXPECT_EQ(s.price, d.price);
  EXPECT_EQ(s.on, d.on);
}

TEST(JsonRecord, ReadsExactNamesAndKeepsDefaultsForAbsentFields) {
  auto r = ReadJsonRecord<Sample>(
      R"({"name": "Ada", "Count": 3, "big": 5000000000, "price": 2, "on": true, "extra": [1, {"x": null}]})");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.value.name, "Ada");
  EXPECT_EQ(r.value.count, 7);  // "Count" is another name
  // 5000000000 does not fit in 32 bits, so this fails if the value passes through an int on its
  // way.
  EXPECT_EQ(r.value.big, 5'000'000'000);
  EXPECT_EQ(r.value.ratio, 0.5f);
  EXPECT_EQ(r.value.price, 2.0);  // a whole number is a number too
  EXPECT_TRUE(r.value.on);

  auto empty = ReadJsonRecord<Sample>(" {} ");
  ASSERT_TRUE(empty.ok());
  ExpectDefaults(empty.value);

  // The lowest int is still accepted; the table below has -2147483649, one less, as out of range.
  auto edges = ReadJsonRecord<Sample>(R"({"count": -2147483648, "ratio": -1.5e3})");
  ASSERT_TRUE(edges.ok()) << edges.error;
  EXPECT_EQ(edges.value.count, -2147483648);
  EXPECT_EQ(edges.value.ratio, -1500.0f);
}

// The name becomes the test's suffix, so it must be unique and hold only letters, digits or
// underscores.
struct BadCase {
  const char* name;
  bool list;
  const char* text;
  const char* error;  // a part of the error text
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class JsonRecordErrorTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(JsonRecordErrorTest, IsAnErrorTheCallerSees) {
  const BadCase& c = GetParam();
  std::string error;
  if (c.list) {
    auto r = ReadJsonList<Sample>(c.text);
    EXPECT_TRUE(r.value.empty());  // all or nothing
    error = r.error;
  } else {
    auto r = ReadJsonRecord<Sample>(c.text);
    // A failed read leaves no half-filled record: in "Broken" the name "Ada" is complete before
    // the text breaks off, yet name is still "none".
    ExpectDefaults(r.value);
    error = r.error;
  }
  EXPECT_NE(error.find(c.error), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Json, JsonRecordErrorTest,
    ::testing::Values(
        BadCase{"Empty", false, "", "not JSON"}, BadCase{"Broken", false, R"({"name": "Ada")", "not JSON"},
        BadCase{"NotUtf8", false, "{\"name\": \"\xff\"}", "not JSON"},
        BadCase{"TrailingGarbage", false, R"({"name": "Ada"} x)", "not JSON"},
        BadCase{"AList", false, R"([{"name": "Ada"}])", "not an object"},
        BadCase{"AText", false, R"("Ada")", "not an object"}, BadCase{"Null", false, "null", "not an object"},
        BadCase{"TextGetsNumber", false, R"({"name": 5})", "field 'name' should be string, not number"},
        BadCase{"TextGetsNull", false, R"({"name": null})", "field 'name' should be string, not null"},
        BadCase{"IntegerGetsFraction", false, R"({"count": 2.5})", "field 'count' should be integer"},
        BadCase{"IntegerGetsWholeFloat", false, R"({"count": 2.0})", "field 'count' should be integer"},
        BadCase{"IntegerGetsBoolean", false, R"({"count": true})", "field 'count' should be integer, not boolean"},
        BadCase{"IntegerTooLarge", false, R"({"count": 2147483648})", "field 'count' is out of range"},
        BadCase{"IntegerTooSmall", false, R"({"count": -2147483649})", "field 'count' is out of range"},
        BadCase{"WideIntegerTooLarge", false, R"({"big": 9223372036854775808})", "field 'big' is out of range"},
        BadCase{"FloatTooLarge", false, R"({"ratio": 1e300})", "field 'ratio' is out of range"},
        BadCase{"NumberGetsText", false, R"({"price": "1.5"})", "field 'price' should be number, not string"},
        BadCase{"BooleanGetsInteger", false, R"({"on": 1})", "field 'on' should be boolean, not number"},
        BadCase{"ListGetsObject", true, R"({"name": "Ada"})", "not a list"},
        BadCase{"ListItemNotObject", true, R"([{"name": "Ada"}, 3])", "item 1: the JSON text is not an object"},
        BadCase{"ListItemWrongType", true, R"([{}, {}, {"count": "x"}])", "item 2: field 'count' should be integer"},
        BadCase{"ListBroken", true, R"([{"name": "Ada"},)", "not JSON"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonRecord, ListsReadEachObjectInOrder) {
  auto r = ReadJsonList<Sample>(R"([{"name": "a"}, {"name": "b", "count": 2}, {}])");
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.value.size(), 3u);
  EXPECT_EQ(r.value[0].name, "a");
  EXPECT_EQ(r.value[0].count, 7);
  EXPECT_EQ(r.value[1].name, "b");
  EXPECT_EQ(r.value[1].count, 2);
  // The count 2 of the item before does not carry over, as each item starts from its own defaults.
  ExpectDefaults(r.value[2]);

  auto none = ReadJsonList<Sample>("[]");
  // A failed list is empty too, so only ok() tells the two apart.
  EXPECT_TRUE(none.ok());
  EXPECT_TRUE(none.value.empty());
}

TEST(JsonRecord, DeepNestingIsReadWithoutCrashing) {
  // The 100,000 nested lists sit in a field that ReadFields does not name. Even skipping them must
  // not use stack for each level.
  std::string deep = R"({"name": "deep", "x": )" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  auto r = ReadJsonRecord<Sample>(deep);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.value.name, "deep");
}

}  // namespace
}  // namespace clicker
