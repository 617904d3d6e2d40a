/*
 * Checks two analytics loggers: one appends each event to a file as a line of JSON, the other
 * keeps events in memory for tests to query. The file tests log through the real file system in a
 * fresh temporary folder, then read the file back and parse its lines. Time comes from a fake
 * clock, so the stamps can be compared exactly. Failures to write are observed through a recording
 * log sink, not through a return value.
 */
#include "engine/analytics.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/log.h"

namespace clicker {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a mutable
    // string.
    std::string pattern = (fs::temp_directory_path() / "clicker-analytics-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::vector<std::string> ReadLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(JsonlAnalytics, WritesOneParsableObjectPerLine) {
  TempDir dir;
  const fs::path file = dir.path() / "events.jsonl";
  FakeWallClock clock(0, 1'767'048'515'000'000);
  {
    JsonlAnalytics analytics(file.string(), clock);
    analytics.LogEvent("TimePlayed", "value", 1);
    // The stamp moves by the same count: 1767048515000000 becomes 1767048515000250 in the second
    // line.
    clock.Advance(250);
    // The quotes and the newline must be escaped in the output; a raw newline would split this
    // event and give four lines instead of three.
    analytics.LogEvent("Purchase", {{"item", std::string("gem \"pack\"\n")}, {"price", 1.99}});
    analytics.LogEvent("Big", "value", std::numeric_limits<int64_t>::max());
  }
  const auto lines = ReadLines(file);
  ASSERT_EQ(lines.size(), 3u);
  // Compared as text, so the key order and the absence of spaces are fixed too, not only the
  // values.
  EXPECT_EQ(lines[0], R"({"t":1767048515000000,"event":"TimePlayed","params":{"value":1}})");

  const auto second = nlohmann::json::parse(lines[1]);
  EXPECT_EQ(second["t"], 1'767'048'515'000'250);
  EXPECT_EQ(second["event"], "Purchase");
  EXPECT_EQ(second["params"]["item"], "gem \"pack\"\n");
  EXPECT_DOUBLE_EQ(second["params"]["price"].get<double>(), 1.99);

  // Counters stay exact integers, not doubles.
  EXPECT_EQ(nlohmann::json::parse(lines[2])["params"]["value"].get<int64_t>(), std::numeric_limits<int64_t>::max());

  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(JsonlAnalytics, AppendsToAnExistingFile) {
  TempDir dir;
  const fs::path file = dir.path() / "events.jsonl";
  FakeWallClock clock;
  // Each logger is a temporary that is gone at the end of its statement, so the second one has to
  // open a file that already has a line.
  JsonlAnalytics(file.string(), clock).LogEvent("First", "value", 1);
  JsonlAnalytics(file.string(), clock).LogEvent("Second", "value", 2);
  const auto lines = ReadLines(file);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(lines[0])["event"], "First");
  EXPECT_EQ(nlohmann::json::parse(lines[1])["event"], "Second");
}

TEST(JsonlAnalytics, BrokenUtf8StillGivesValidJson) {
  TempDir dir;
  const fs::path file = dir.path() / "events.jsonl";
  FakeWallClock clock;
  JsonlAnalytics analytics(file.string(), clock);
  // 0xff and 0xfe never occur in UTF-8, and 0xc3 lacks its second byte; nlohmann's dump throws on
  // such strings by default.
  EXPECT_NO_THROW(analytics.LogEvent("Bad\xff", {{"name\xc3", std::string("\xfe")}}));
  const auto lines = ReadLines(file);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(nlohmann::json::accept(lines[0])) << lines[0];
}

// A missing folder: every event fails, but only one warning is logged, and
// writing resumes once the folder appears.
TEST(JsonlAnalytics, WriteFailureWarnsOnceAndRecovers) {
  TempDir dir;
  const fs::path file = dir.path() / "later" / "events.jsonl";
  FakeWallClock clock;
  RecordingLogSink sink;
  ScopedLogSink scoped(sink);
  JsonlAnalytics analytics(file.string(), clock);
  for (int i = 0; i < 5; ++i) EXPECT_NO_THROW(analytics.LogEvent("Lost", "value", i));
  ASSERT_EQ(sink.Lines().size(), 1u);
  EXPECT_EQ(sink.Lines()[0].level, LogLevel::Warning);
  EXPECT_TRUE(sink.Contains(file.string()));

  fs::create_directory(dir.path() / "later");
  analytics.LogEvent("Kept", "value", 1);
  // The same logger writes again without being rebuilt, and the five lost events are not kept for
  // later: only the new one is there.
  const auto lines = ReadLines(file);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(lines[0])["event"], "Kept");
  EXPECT_EQ(sink.Lines().size(), 1u);
}

TEST(RecordingAnalytics, KeepsEventsAndCountsByName) {
  RecordingAnalytics analytics;
  analytics.LogEvent("Tap", "value", 3);
  analytics.LogEvent("Tap", "value", std::numeric_limits<int64_t>::min());
  analytics.LogEvent("Level", {{"name", std::string("forest")}, {"score", 2.5}});
  EXPECT_EQ(analytics.Count("Tap"), 2u);
  EXPECT_EQ(analytics.Count("Level"), 1u);
  EXPECT_EQ(analytics.Count("Missing"), 0u);

  const auto events = analytics.Events();
  ASSERT_EQ(events.size(), 3u);
  // std::get throws if the variant holds another type, so this also proves the integer was stored
  // as int64_t.
  EXPECT_EQ(std::get<int64_t>(events[1].params.at(0).second), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(events[2].params.at(0).first, "name");
  EXPECT_EQ(std::get<std::string>(events[2].params.at(0).second), "forest");
  EXPECT_EQ(std::get<double>(events[2].params.at(1).second), 2.5);

  analytics.Clear();
  EXPECT_EQ(analytics.Count("Tap"), 0u);
}

}  // namespace
}  // namespace clicker
