// The request log's queue: lines from many threads, at stop and past its bound.
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "ops/request_log.h"

namespace clicker::ops {
namespace {

// Every line queued is written by the time the log is gone, each thread's
// in its own order.
TEST(RequestLog, LinesFromManyThreadsAllArriveInTheirThreadsOrder) {
  RecordingLogSink sink;
  ScopedLogSink scoped(sink);
  constexpr int kThreads = 40;  // more than the log has lists
  constexpr int kLines = 2000;
  {
    RequestLog log(std::chrono::milliseconds(5));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&log, t] {
        for (int i = 0; i < kLines; ++i) log.Add(std::to_string(t) + " " + std::to_string(i));
      });
    }
    for (auto& thread : threads) thread.join();
  }
  std::map<int, int> next;
  for (const auto& line : sink.Lines()) {
    const int thread = std::stoi(line.text);
    ASSERT_EQ(std::stoi(line.text.substr(line.text.find(' ') + 1)), next[thread]) << line.text;
    ++next[thread];
  }
  ASSERT_EQ(next.size(), static_cast<std::size_t>(kThreads));
  for (const auto& [thread, count] : next) EXPECT_EQ(count, kLines) << thread;
}

TEST(RequestLog, PastItsBoundLinesAreCountedAndDropped) {
  RecordingLogSink sink;
  ScopedLogSink scoped(sink);
  {
    RequestLog log(std::chrono::hours(1), 10);  // nothing written before the end
    for (int i = 0; i < 15; ++i) log.Add("line " + std::to_string(i));
  }
  const auto lines = sink.Lines();
  ASSERT_EQ(lines.size(), 11u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(lines[i].text, "line " + std::to_string(i));
  EXPECT_EQ(lines[10].level, LogLevel::Warning);
  EXPECT_NE(lines[10].text.find('5'), std::string::npos) << lines[10].text;
}

}  // namespace
}  // namespace clicker::ops
