// The start-up with the real binaries: clicker-ops and a headless game on a
// fresh data folder reach the game scene; clicker-ops stopped mid-run puts
// the connectivity gate offline, and once it is back a press of the retry
// button brings the no-internet popup down.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/run_binary.h"

namespace {

namespace fs = std::filesystem;
using clicker::e2e::OpsProcess;

std::string Text(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> Store(const fs::path& dir) {
  auto values = clicker::e2e::PrintStore(dir);
  EXPECT_TRUE(values) << "--print-store failed for " << dir;
  return values.value_or(std::map<std::string, std::string>{});
}

class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir = fs::temp_directory_path() / ("clicker-e2e-start-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Waits until `file` holds `fragment` after `from`; where it starts, or npos.
  static size_t WaitFor(const fs::path& file, const std::string& fragment, size_t from = 0, double seconds = 20) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      const std::string text = Text(file);
      if (size_t at = text.find(fragment, from); at != std::string::npos) return at;
      if (std::chrono::steady_clock::now() > until) return std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  fs::path dir;
};

TEST_F(StartUp, AFreshGameGetsPastTheStartScreenIntoTheGameScene) {
  OpsProcess ops(dir / "ops", {}, "Germany");
  ASSERT_TRUE(ops.Start()) << ops.Log();
  auto run = clicker::e2e::RunClicker("--headless --fast --seconds 10 --data-dir " + (dir / "game").string() +
                                      " --ops-url " + ops.Url());
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("Connectivity test of " + ops.Url() + "/health, network error: no"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Online: starting the services"), std::string::npos) << run.out;
  auto values = Store(dir / "game");
  EXPECT_EQ(values["Initialized"], "int\t1") << "the game scene was never built";
  EXPECT_EQ(values["LaunchCount"], "int\t1");
  EXPECT_EQ(values["CloudSignedIn"], "int\t1");
  EXPECT_GT(values["CloudUserId"].size(), std::string("string\t").size());
  // The lookup answers the local country for this loopback caller, with no address.
  EXPECT_EQ(values["CurrentCountry"], "string\tGermany");
  EXPECT_EQ(values["FirstCountry"], "string\tGermany");
  EXPECT_EQ(values["CurrentCurrencyCode"], "string\tEUR");
  EXPECT_EQ(values["FirstCurrencyCode"], "string\tEUR");
  EXPECT_TRUE(ops.WaitForLog("GET /health 204")) << ops.Log();
}

TEST_F(StartUp, WithItsServerGoneTheGameWaitsOnTheStartScreen) {
  OpsProcess ops(dir / "ops");
  ASSERT_TRUE(ops.Start()) << ops.Log();
  const std::string url = ops.Url();
  ops.Stop();
  auto run = clicker::e2e::RunClicker("--headless --fast --seconds 30 --data-dir " + (dir / "game").string() +
                                      " --ops-url " + url);
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("Connectivity test of " + url + "/health failed: "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Online: starting the services"), std::string::npos) << run.out;
  EXPECT_EQ(Store(dir / "game")["Initialized"], "") << "the game scene loaded without a connection";
}

// The player's press comes from a script, at 7 s: the test stops
// clicker-ops once the game scene plays (about 3 s in), so the next check,
// a second later with the settings here, fails; it starts it again on the
// same port as soon as the popup is said to show. The press then finds the
// retry button, and the retry a second later (the settings here; 3 s by
// default) finds the server, a second before the script ends.
TEST_F(StartUp, OpsStoppedMidRunPutsTheGateOfflineAndRetryBringsThePopupDownOnceItIsBack) {
  OpsProcess ops(dir / "ops");
  ASSERT_TRUE(ops.Start()) << ops.Log();
  const fs::path script = dir / "retry.script";
  std::ofstream(script) << "wait 7\npress InternetAccess/PopupNoInternet/Card/Retry\nwait 2\n";
  const fs::path settings = dir / "settings.json";
  std::ofstream(settings) << R"({"connectivity_check_seconds": 1, "connectivity_retry_seconds": 1})";
  const fs::path log = dir / "game.log";
  pid_t game = clicker::e2e::StartClicker({"--headless", "--script", script.string(), "--config", settings.string(),
                                           "--data-dir", (dir / "game").string(), "--ops-url", ops.Url()},
                                          false, log.string());
  ASSERT_GT(game, 0);
  // Gone with the test, whatever happens.
  struct Reap {
    pid_t pid;
    ~Reap() {
      if (waitpid(pid, nullptr, WNOHANG) != 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reap{game};
  const size_t started = WaitFor(log, "Online: starting the services");
  ASSERT_NE(started, std::string::npos) << Text(log);
  ASSERT_NE(WaitFor(dir / "game" / "analytics.jsonl", "\"event\":\"TimePlayed\""), std::string::npos)
      << "the game scene did not start playing: " << Text(log);

  const int port = ops.port();
  EXPECT_EQ(ops.Stop(), 0);
  const size_t failed = WaitFor(log, "Connectivity test of " + ops.Url() + "/health failed: ", started);
  ASSERT_NE(failed, std::string::npos) << Text(log);
  const size_t shown = WaitFor(log, "No connection: the no-internet popup is shown", failed);
  ASSERT_NE(shown, std::string::npos) << Text(log);
  ASSERT_TRUE(ops.Start(port)) << ops.Log();

  EXPECT_EQ(clicker::e2e::WaitForExit(game, 40), 0) << "the script did not press the retry button: " << Text(log);
  const std::string played = Text(log);
  const size_t hidden = played.find("Connected again: the no-internet popup is hidden", shown);
  ASSERT_NE(hidden, std::string::npos) << played;
  EXPECT_NE(played.find("Connectivity test of " + ops.Url() + "/health, network error: no", shown), std::string::npos);
  EXPECT_EQ(played.find("Online: starting the services", started + 1), std::string::npos)
      << "the start-up ran a second time";
}

}  // namespace
