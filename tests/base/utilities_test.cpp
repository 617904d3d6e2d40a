/*
 * Checks the logging, random number and clock helpers through their public calls. Log lines go to
 * the sinks installed at that moment, or to stderr when there is none, so the log tests install
 * sinks for a scope and capture stderr around the calls. The random tests use fixed seeds, which
 * makes their statistical bounds give the same result on each run; only the entropy test draws
 * something new. The clock tests step a fake by hand and hold the system clock against C time and
 * a real sleep.
 */
#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/log.h"
#include "base/random.h"

namespace clicker {
namespace {

// ---- Log ----

TEST(Log, WithoutSinksWritesPrefixedLinesToStderr) {
  testing::internal::CaptureStderr();
  Log::Info("plain line");
  Log::Warning("low disk");
  Log::Error("save failed");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "plain line\nwarning: low disk\nerror: save failed\n");
}

TEST(Log, SinksReceiveLinesInsteadOfStderr) {
  RecordingLogSink first;
  RecordingLogSink second;
  testing::internal::CaptureStderr();
  {
    // Both sinks are removed when the block ends, so the line logged after it finds none.
    ScopedLogSink a(first);
    ScopedLogSink b(second);
    Log::Warning("to both");
    Log::Write(LogLevel::Error, "also to both");
  }
  Log::Info("after removal");
  // Ends the capture before the assertions below, which may leave the test early.
  const std::string err = testing::internal::GetCapturedStderr();

  for (const RecordingLogSink* sink : {&first, &second}) {
    const auto lines = sink->Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, LogLevel::Warning);
    EXPECT_EQ(lines[0].text, "to both");  // no prefix: the level says it
    EXPECT_EQ(lines[1].level, LogLevel::Error);
    EXPECT_FALSE(sink->Contains("after removal"));
  }
  EXPECT_EQ(err, "after removal\n");  // stderr only once no sink is left
}

// A batch reads as the same lines one by one would, to stderr (past the
// size of one write too) and to a sink.
TEST(Log, WriteLinesReadsAsSeparateLines) {
  // The empty line must still get its prefix, and "last" shows that output goes on after the line
  // of 71,680 characters.
  std::vector<std::string> lines = {"first", "", "third"};
  lines.push_back(std::string(70 * 1024, 'x'));
  lines.push_back("last");
  std::string expected;
  for (const std::string& line : lines) expected += "warning: " + line + "\n";
  testing::internal::CaptureStderr();
  Log::WriteLines(LogLevel::Warning, lines);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);

  RecordingLogSink sink;
  ScopedLogSink scoped(sink);
  Log::WriteLines(LogLevel::Info, lines);
  const auto got = sink.Lines();
  ASSERT_EQ(got.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(got[i].level, LogLevel::Info);
    EXPECT_EQ(got[i].text, lines[i]);
  }
}

TEST(Log, ConcurrentWritersLoseNoLines) {
  RecordingLogSink sink;
  ScopedLogSink scoped(sink);
  constexpr int kThreads = 8;
  constexpr int kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Each thread has its own 500 numbers, thread 2 for example 1000 to 1499, so a lost line
      // leaves the set below 4,000.
      for (int i = 0; i < kLines; ++i) Log::Info(std::to_string(t * kLines + i));
    });
  }
  for (auto& th : threads) th.join();
  std::set<std::string> seen;
  for (const auto& line : sink.Lines()) seen.insert(line.text);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

// A sink that logs while being written to must not deadlock.
TEST(Log, LoggingFromInsideASinkGoesToStderr) {
  struct Echo : LogSink {
    void Write(LogLevel, std::string_view line) override {
      // Only the outer line triggers the inner one, so the echo could not repeat itself even if
      // the inner line reached this sink.
      if (line == "outer") Log::Warning("inner");
    }
  } echo;
  ScopedLogSink scoped(echo);
  testing::internal::CaptureStderr();
  Log::Info("outer");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: inner\n");
}

// ---- Random ----

// Pins the generator: saved games and bug reports replay by seed, so the
// sequence must never change. These are PCG32's published reference values.
TEST(Random, SequenceIsFixedForASeed) {
  Random r(42);
  const std::array<uint32_t, 6> expected = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
  for (uint32_t e : expected) EXPECT_EQ(r.NextUint32(), e);

  Random a(12345), b(12345), c(12346);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const int x = a.Range(0, 1000);
    EXPECT_EQ(x, b.Range(0, 1000));
    // Two seeds can agree on a single draw, so one difference in 100 is enough.
    differs |= x != c.Range(0, 1000);
    EXPECT_EQ(a.Value01(), b.Value01());
  }
  EXPECT_TRUE(differs);
}

TEST(Random, IntRangeExcludesUpperBound) {
  Random r(7);
  int lowest = INT_MAX, highest = INT_MIN;
  for (int i = 0; i < 20000; ++i) {
    const int x = r.Range(150, 250);
    ASSERT_GE(x, 150);
    ASSERT_LT(x, 250);
    lowest = std::min(lowest, x);
    highest = std::max(highest, x);
  }
  // Each of the 100 values is expected about 200 times in 20,000 draws, so both ends turn up.
  EXPECT_EQ(lowest, 150);
  EXPECT_EQ(highest, 249);

  // Two outcomes, both reached.
  std::set<int> coin;
  for (int i = 0; i < 100; ++i) coin.insert(r.Range(-1, 1));
  EXPECT_EQ(coin, (std::set<int>{-1, 0}));
}

TEST(Random, IntRangeIsEvenlySpread) {
  Random r(99);
  std::array<int, 10> counts{};
  constexpr int kDraws = 100000;
  for (int i = 0; i < kDraws; ++i) ++counts[static_cast<size_t>(r.Range(0, 10))];
  for (int c : counts) {
    // Each value is expected 10,000 times, and 9,501 to 10,499 are accepted; the standard
    // deviation is about 95, so the margin is over five of them.
    EXPECT_GT(c, kDraws / 10 * 95 / 100);
    EXPECT_LT(c, kDraws / 10 * 105 / 100);
  }
}

TEST(Random, DegenerateAndExtremeRanges) {
  Random r(1);
  // An empty or reversed range gives back its first argument.
  EXPECT_EQ(r.Range(5, 5), 5);
  EXPECT_EQ(r.Range(5, 4), 5);
  EXPECT_EQ(r.Range(INT_MAX, INT_MIN), INT_MAX);
  EXPECT_EQ(r.Range(2.5f, 2.5f), 2.5f);
  EXPECT_EQ(r.Range(3.0f, 1.0f), 3.0f);
  // The whole int range must not overflow the span.
  bool negative = false, positive = false;
  for (int i = 0; i < 200; ++i) {
    // The span is 4,294,967,295, more than an int can hold.
    const int x = r.Range(INT_MIN, INT_MAX);
    ASSERT_LT(x, INT_MAX);
    negative |= x < 0;
    positive |= x > 0;
  }
  EXPECT_TRUE(negative && positive);
}

TEST(Random, FloatsStayInTheirRanges) {
  Random r(2024);
  float lo = 1, hi = 0;
  for (int i = 0; i < 20000; ++i) {
    const float v = r.Value01();
    ASSERT_GE(v, 0.0f);
    ASSERT_LT(v, 1.0f);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    const float x = r.Range(-2.0f, 3.0f);
    ASSERT_GE(x, -2.0f);
    // A float range may reach its upper bound, unlike an int range or Value01.
    ASSERT_LE(x, 3.0f);
  }
  // About 20 of the 20,000 draws are expected below 0.001, and as many above 0.999.
  EXPECT_LT(lo, 0.001f);
  EXPECT_GT(hi, 0.999f);
}

TEST(Random, EntropySeedsAreNonZeroAndVary) {
  std::set<uint64_t> seeds;
  for (int i = 0; i < 8; ++i) {
    const uint64_t s = Random::SeedFromEntropy();
    EXPECT_NE(s, 0u);  // 0 would mean "pick one" again
    seeds.insert(s);
  }
  // Two different values among the eight are enough, so a chance repeat does not fail the test.
  EXPECT_GT(seeds.size(), 1u);
}

// ---- Clocks ----

TEST(WallClock, FakeMovesOnlyWhenTold) {
  FakeWallClock clock(1000, 1'700'000'000'000'000);
  EXPECT_EQ(clock.MonotonicMicros(), 1000);
  clock.Advance(2500);
  EXPECT_EQ(clock.MonotonicMicros(), 3500);
  // Advance moves both clocks by the same amount.
  EXPECT_EQ(clock.UtcUnixMicros(), 1'700'000'000'002'500);
  // Setting the UTC clock (the user changed the time) leaves monotonic time alone.
  clock.SetUtcUnixMicros(0);
  EXPECT_EQ(clock.MonotonicMicros(), 3500);
  EXPECT_EQ(clock.UtcUnixMicros(), 0);
}

TEST(WallClock, SystemClockUsesMicroseconds) {
  SystemWallClock clock;
  const int64_t utc_s = clock.UtcUnixMicros() / 1'000'000;
  // The two readings may fall on either side of a full second, hence the tolerance.
  EXPECT_NEAR(static_cast<double>(utc_s), static_cast<double>(std::time(nullptr)), 2.0);

  const int64_t before = clock.MonotonicMicros();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int64_t elapsed = clock.MonotonicMicros() - before;
  // sleep_for blocks for at least the time asked, so 20,000 is a firm lower bound. A clock in
  // milliseconds would give about 20 and one in nanoseconds about 20,000,000, both outside the
  // limits.
  EXPECT_GE(elapsed, 20'000);
  EXPECT_LT(elapsed, 2'000'000);
}

}  // namespace
}  // namespace clicker
