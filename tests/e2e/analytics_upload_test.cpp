// The analytics upload with the real binaries: clicker-ops stopped while a
// game plays, the game plays on and its events wait in analytics.jsonl;
// clicker-ops started again on the same port, every event arrives once,
// counted in its database; the next start sends the rest and nothing twice.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_binary.h"
#include "ops/analytics_store.h"

namespace {

namespace fs = std::filesystem;
using clicker::e2e::OpsProcess;
using nlohmann::json;

std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

size_t Lines(const fs::path& path) {
  const std::string text = Text(path);
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// What the game has had acknowledged: the outbox's lines before its cursor.
struct Sent {
  uint64_t cursor = 0;
  size_t events = 0;
  std::set<std::string> ids;
};

Sent SentPart(const fs::path& outbox) {
  Sent sent;
  const std::string saved = Text(outbox.string() + ".sent");
  if (saved.empty()) return sent;
  sent.cursor = json::parse(saved)["offset"].get<uint64_t>();
  std::istringstream lines(Text(outbox).substr(0, sent.cursor));
  for (std::string line; std::getline(lines, line);) {
    ++sent.events;
    sent.ids.insert(json::parse(line)["id"].get<std::string>());
  }
  return sent;
}

int64_t Stored(const fs::path& ops_folder) {
  return clicker::ops::AnalyticsStore(ops_folder / "data" / "ops.db").Count();
}

class AnalyticsUploadRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("clicker-e2e-analytics-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  template <typename Done>
  static bool WaitUntil(Done done, double seconds = 20) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  fs::path dir;
};

TEST_F(AnalyticsUploadRun, EventsWaitWhileOpsIsStoppedAndEachArrivesOnceWhenItIsBack) {
  OpsProcess ops(dir / "ops");
  ASSERT_TRUE(ops.Start()) << ops.Log();
  const fs::path game = dir / "game";
  const fs::path outbox = game / "analytics.jsonl";
  const fs::path log = dir / "game.log";
  pid_t pid = clicker::e2e::StartClicker(
      {"--headless", "--seconds", "20", "--data-dir", game.string(), "--ops-url", ops.Url()}, false, log.string());
  ASSERT_GT(pid, 0);
  struct Reap {
    pid_t pid;
    ~Reap() {
      if (waitpid(pid, nullptr, WNOHANG) != 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reap{pid};
  // The first batch goes once the game has signed in.
  ASSERT_TRUE(ops.WaitForLog("POST /analytics 200", 20)) << ops.Log() << Text(log);

  const int port = ops.port();
  EXPECT_EQ(ops.Stop(), 0);
  // The game plays on; what it logs meanwhile waits in the outbox.
  const std::string failed = "Analytics upload to " + ops.Url() + "/analytics failed";
  ASSERT_TRUE(WaitUntil([&] { return Text(log).find(failed) != std::string::npos; })) << Text(log);
  const uint64_t written_while_stopped = Text(outbox).rfind('\n') + 1;
  EXPECT_LT(SentPart(outbox).cursor, written_while_stopped) << "sent while the server was stopped";
  ASSERT_TRUE(ops.Start(port)) << ops.Log();

  EXPECT_EQ(clicker::e2e::WaitForExit(pid, 40), 0) << Text(log);
  const std::string played = Text(log);
  EXPECT_NE(played.find("works again"), std::string::npos) << played;
  EXPECT_EQ(ops.Stop(), 0);

  const Sent sent = SentPart(outbox);
  EXPECT_GE(sent.cursor, written_while_stopped) << "the events of the outage did not all arrive";
  EXPECT_EQ(sent.ids.size(), sent.events) << "two events share an id";
  EXPECT_EQ(Stored(dir / "ops"), static_cast<int64_t>(sent.events));

  // The next start sends what the last one left, and nothing twice.
  const uint64_t left_at = Text(outbox).size();
  ASSERT_TRUE(ops.Start(port)) << ops.Log();
  auto next =
      clicker::e2e::RunClicker("--headless --fast --seconds 8 --data-dir " + game.string() + " --ops-url " + ops.Url());
  ASSERT_EQ(next.code, 0) << next.out;
  EXPECT_EQ(ops.Stop(), 0);
  const Sent after = SentPart(outbox);
  EXPECT_GE(after.cursor, left_at) << next.out;
  EXPECT_EQ(after.ids.size(), after.events);
  EXPECT_EQ(Stored(dir / "ops"), static_cast<int64_t>(after.events));
  EXPECT_EQ(next.out.find("already on the server"), std::string::npos) << next.out;
}

}  // namespace
