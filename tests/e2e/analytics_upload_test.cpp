// The analytics upload with the real binaries: clicker-ops stopped while a
// game plays, the game plays on and its events wait in analytics.jsonl;
// clicker-ops started again on the same port, every event arrives once,
// counted in its database; the next start drops what the server has, sends
// the rest and nothing twice. And the game killed with SIGKILL while it
// trims a large outbox: whatever moment it dies, no unsent line is lost and
// no sent one comes back.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_binary.h"
#include "ops/analytics_store.h"
#include "services/analytics_outbox.h"

namespace {

namespace fs = std::filesystem;
using clicker::e2e::OpsProcess;
using nlohmann::json;

std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
  // Batches 2 s apart instead of 10: the outage and its end come within the
  // first seconds of play.
  const fs::path settings = dir / "settings.json";
  std::ofstream(settings) << R"({"analytics_batch_seconds": 2})";
  pid_t pid = clicker::e2e::StartClicker({"--headless", "--seconds", "10", "--config", settings.string(), "--data-dir",
                                          game.string(), "--ops-url", ops.Url()},
                                         false, log.string());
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
  // It began by dropping what the server had: the part left over comes first now.
  EXPECT_NE(next.out.find("bytes the server has were dropped"), std::string::npos) << next.out;
  const Sent after = SentPart(outbox);
  EXPECT_GE(after.cursor, left_at - sent.cursor) << next.out;
  EXPECT_EQ(after.ids.size(), after.events);
  for (const std::string& id : after.ids) EXPECT_FALSE(sent.ids.count(id)) << "kept though the server had it: " << id;
  EXPECT_EQ(Stored(dir / "ops"), static_cast<int64_t>(sent.events + after.events));
  EXPECT_EQ(next.out.find("already on the server"), std::string::npos) << next.out;
}

TEST_F(AnalyticsUploadRun, AKillAtAnyMomentOfTheTrimLosesNoUnsentLineAndBringsNoSentOneBack) {
  // 40,000 events, the first 30,000 acknowledged: the start's trim copies 10,000.
  constexpr int kEvents = 40'000, kSent = 30'000;
  const fs::path seed = dir / "seed";
  fs::create_directories(seed);
  std::string lines;
  uint64_t sent_end = 0;
  for (int i = 0; i < kEvents; ++i) {
    if (i == kSent) sent_end = lines.size();
    lines +=
        json{{"id", "e" + std::to_string(i)}, {"t", 1}, {"event", "Tap"}, {"params", {{"value", i}}}}.dump() + "\n";
  }
  std::ofstream(seed / "analytics.jsonl", std::ios::binary) << lines;
  struct stat st {};
  ASSERT_EQ(::stat((seed / "analytics.jsonl").c_str(), &st), 0);
  std::ofstream(seed / "analytics.jsonl.sent") << json{{"offset", sent_end}}.dump();

  // Nothing answers there: nothing is acknowledged meanwhile, only trimmed.
  const std::string nowhere = "http://127.0.0.1:9";
  int trimmed = 0, untouched = 0;
  // Sixteen moments at least; a slower build (the sanitizers') may need
  // later ones before a trim is seen done.
  for (int round = 0; round < 64 && (round < 16 || trimmed == 0 || untouched == 0); ++round) {
    SCOPED_TRACE("killed after " + std::to_string(round * 15) + " ms");
    const fs::path game = dir / ("game-" + std::to_string(round));
    fs::copy(seed, game);  // a new inode each round, as the side file names none
    const pid_t pid = clicker::e2e::StartClicker(
        {"--headless", "--seconds", "30", "--data-dir", game.string(), "--ops-url", nowhere});
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 15));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);

    const std::string outbox = (game / "analytics.jsonl").string();
    clicker::AnalyticsOutbox reopened(outbox, outbox + ".sent", outbox + ".refused");
    (reopened.cursor() == 0 ? trimmed : untouched) += 1;
    std::string error;
    const clicker::OutboxBatch rest = reopened.Read(1 << 30, 1u << 30, error);
    ASSERT_EQ(error, "");
    std::map<std::string, int> seen;
    for (const json& event : rest.events) ++seen[event["id"].get<std::string>()];
    for (int i = 0; i < kEvents; ++i) {
      const auto found = seen.find("e" + std::to_string(i));
      const int times = found == seen.end() ? 0 : found->second;
      ASSERT_EQ(times, i < kSent ? 0 : 1) << "event " << i;
    }
  }
  // The kills came on both sides of the rename.
  EXPECT_GT(trimmed, 0);
  EXPECT_GT(untouched, 0);
}

}  // namespace
