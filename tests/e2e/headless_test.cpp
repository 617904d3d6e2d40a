// Whole runs of the game binary without a window, on a fresh data folder.
#include <gtest/gtest.h>

#include "e2e/run_binary.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

using clicker::e2e::ProcessResult;

ProcessResult Clicker(const std::string& args) { return clicker::e2e::RunClicker(args); }

// Real seconds of play in the game scene, after the start screen.
std::string Seconds(double in_game) { return std::to_string(in_game + clicker::e2e::kStartUpSeconds); }

// key -> "type\tvalue"
std::map<std::string, std::string> Store(const fs::path& dir) {
  ProcessResult run = Clicker("--print-store --data-dir " + dir.string());
  EXPECT_EQ(run.code, 0) << run.out;
  std::map<std::string, std::string> values;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    auto tab = line.find('\t');
    if (tab != std::string::npos) values[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return values;
}

class HeadlessRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("clicker-e2e-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
  }
  void TearDown() override {
    // A game a failed test left running (waiting on its start screen) goes too.
    for (pid_t pid : games)
      if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    fs::remove_all(dir);
  }
  pid_t Start(const std::vector<std::string>& args, bool ignore_hangup = false) {
    pid_t pid = clicker::e2e::StartClicker(args, ignore_hangup);
    if (pid > 0) games.push_back(pid);
    return pid;
  }
  fs::path dir;
  std::vector<pid_t> games;
};

TEST_F(HeadlessRun, FirstRunThenSecondRun) {
  ProcessResult first = Clicker("--headless --seconds " + Seconds(2) + " --data-dir " + dir.string());
  ASSERT_EQ(first.code, 0) << first.out;
  auto a = Store(dir);
  EXPECT_EQ(a["Initialized"], "int\t1");
  EXPECT_EQ(a["LaunchCount"], "int\t1");
  EXPECT_EQ(a["LaunchCountSinceClear"], "int\t1");
  EXPECT_EQ(a["Coins"].substr(0, 4), "int\t");
  EXPECT_EQ(a["EnemyHealth_1"], "int\t225000");
  EXPECT_EQ(a["EnemyId_11"], "int\t53");
  EXPECT_EQ(a["MusicSetting"], "string\tisOn");
  EXPECT_EQ(a["FirstLaunchDate"].size(), std::string("string\t").size() + 19);
  EXPECT_GE(std::stoi(a["TimePlayed"].substr(4)), 1);
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);

  // The second start on the virtual clock: what carries over needs no real time.
  ProcessResult second = Clicker("--headless --fast --seconds " + Seconds(1) + " --data-dir " + dir.string());
  ASSERT_EQ(second.code, 0) << second.out;
  auto b = Store(dir);
  EXPECT_EQ(b["LaunchCount"], "int\t2");
  EXPECT_EQ(b["LaunchCountSinceClear"], "int\t2");
  for (auto key : {"PlayerName", "FirstLaunchDate", "EnemyId_0", "EnemyId_11", "MusicSetting", "Initialized"})
    EXPECT_EQ(a[key], b[key]) << key;
}

TEST_F(HeadlessRun, ADamagedSaveIsRefusedAndLeftAsItWas) {
  fs::create_directories(dir);
  const std::string junk = "this is not a save file, just some bytes\n";
  std::ofstream(dir / "save.db") << junk;
  ProcessResult run = Clicker("--headless --seconds 1 --data-dir " + dir.string());
  EXPECT_NE(run.code, 0);
  EXPECT_NE(run.out.find((dir / "save.db").string()), std::string::npos) << run.out;
  std::ifstream in(dir / "save.db");
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, junk);
}

TEST(Cli, HelpListsTheFlags) {
  ProcessResult run = Clicker("--help");
  EXPECT_EQ(run.code, 0);
  for (auto flag : {"--headless", "--seconds", "--data-dir", "--print-store"})
    EXPECT_NE(run.out.find(flag), std::string::npos) << flag;
  ProcessResult bad = Clicker("--no-such-flag");
  EXPECT_NE(bad.code, 0);
}

// An hour of play on the virtual clock, as bots and balancing runs use it.
TEST_F(HeadlessRun, AFastHourIsPlayedAndSaved) {
  ProcessResult run = Clicker("--headless --fast --seconds 3600 --data-dir " + dir.string());
  ASSERT_EQ(run.code, 0) << run.out;
  auto values = Store(dir);
  EXPECT_EQ(values["Initialized"], "int\t1");
  EXPECT_GE(std::stoi(values["TimePlayed"].substr(4)), 3600) << values["TimePlayed"];

  // It ends with one line that says what happened and where it is kept.
  std::istringstream lines(run.out);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  ASSERT_FALSE(all.empty());
  const int coins = std::stoi(values["Coins"].substr(4)), open = std::stoi(values["CurrentLevel"].substr(4));
  std::string grouped = std::to_string(coins);
  for (int i = static_cast<int>(grouped.size()) - 3; i > 0; i -= 3) grouped.insert(static_cast<size_t>(i), ",");
  const std::string title = (open % 2 == 0 ? "Gold mine " : "Monster lair ") + std::to_string(open + 1);
  EXPECT_EQ(all.back(), "Played 1 h 00 min: " + grouped + " coins, level " + std::to_string(open + 1) +
                            " of 12 open (" + title + "); the save is in " + dir.string());
  // An hour of ordinary play is no cause for alarm: the one warning is the
  // pacing's own line, which the design fixes.
  for (const std::string& line : all) {
    if (line.rfind("warning: ", 0) == 0 || line.rfind("error: ", 0) == 0) {
      EXPECT_EQ(line, "warning: Interstitial pacing on.");
    }
  }
}

// How many seconds of play the game has logged as events so far.
// Seconds of play logged in the outbox, leaving out the lines of `earlier`
// (the outbox drops what the server has at each start, so counts of two
// runs do not subtract).
int SecondsLogged(const fs::path& dir, const std::set<std::string>& earlier = {}) {
  std::ifstream in(dir / "analytics.jsonl");
  std::string line;
  int seconds = 0;
  while (std::getline(in, line))
    seconds += line.find("\"event\":\"TimePlayed\"") != std::string::npos && !earlier.count(line) ? 1 : 0;
  return seconds;
}

std::set<std::string> OutboxLines(const fs::path& dir) {
  std::ifstream in(dir / "analytics.jsonl");
  std::set<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

// Until the game scene logs a second of play not in `earlier`.
bool WaitUntilPlaying(const fs::path& dir, const std::set<std::string>& earlier = {}) {
  for (int i = 0; i < 3000 && SecondsLogged(dir, earlier) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return SecondsLogged(dir, earlier) > 0;
}

int Int(std::map<std::string, std::string>& values, const std::string& key) {
  const std::string& v = values[key];
  return v.rfind("int\t", 0) == 0 ? std::stoi(v.substr(4)) : -1;
}

struct StopCase {
  const char* name;
  int signal;
  bool fast;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class StopSignal : public HeadlessRun, public ::testing::WithParamInterface<StopCase> {};

// A stop by signal ends like time running out: every second of play that
// was counted is in the save. Two counts add to TimePlayed: the game
// scene's, which logs each second, and the cloud account's from the start
// screen on, which also adds to TimePlayedTotal. The save is past its first
// run, whose set-up zeroes what the start screen counted.
TEST_P(StopSignal, LeavesACleanSave) {
  const StopCase& c = GetParam();
  ASSERT_EQ(Clicker("--headless --fast --seconds 5 --data-dir " + dir.string()).code, 0);
  auto before = Store(dir);
  const std::set<std::string> earlier = OutboxLines(dir);
  std::vector<std::string> args = {"--headless", "--data-dir", dir.string()};
  if (c.fast) args.push_back("--fast");
  pid_t pid = Start(args);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitUntilPlaying(dir, earlier)) << "the game did not start playing";
  kill(pid, c.signal);
  ASSERT_EQ(clicker::e2e::WaitForExit(pid, 30), 0);
  auto values = Store(dir);
  ASSERT_EQ(values["TimePlayed"].substr(0, 4), "int\t");
  EXPECT_EQ(Int(values, "TimePlayed") - Int(before, "TimePlayed"),
            SecondsLogged(dir, earlier) + Int(values, "TimePlayedTotal") - Int(before, "TimePlayedTotal"));
}

INSTANTIATE_TEST_SUITE_P(HeadlessRun, StopSignal,
                         ::testing::Values(StopCase{"HangupRealTime", SIGHUP, false},
                                           StopCase{"HangupFast", SIGHUP, true},
                                           StopCase{"TerminateFast", SIGTERM, true},
                                           StopCase{"InterruptFast", SIGINT, true}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// Started under nohup, closing the terminal must not stop the game.
TEST_F(HeadlessRun, AHangupIgnoredAtStartStaysIgnored) {
  pid_t pid = Start({"--headless", "--fast", "--data-dir", dir.string()}, /*ignore_hangup=*/true);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitUntilPlaying(dir));
  kill(pid, SIGHUP);
  EXPECT_EQ(clicker::e2e::WaitForExit(pid, 0.5), -2) << "a hangup stopped a game started with it ignored";
}

TEST(Cli, OutOfRangeValuesAreRefused) {
  ProcessResult flag = Clicker("--headless --seconds 1 --ads-fill-rate 2");
  EXPECT_EQ(flag.code, 2) << flag.out;
  EXPECT_NE(flag.out.find("--ads-fill-rate"), std::string::npos) << flag.out;

  const fs::path config = fs::temp_directory_path() / ("clicker-e2e-settings-" + std::to_string(::getpid()) + ".json");
  std::ofstream(config) << R"({"ads_fill_rate": 5})";
  ProcessResult file = Clicker("--headless --seconds 1 --config " + config.string());
  fs::remove(config);
  EXPECT_EQ(file.code, 1) << file.out;
  EXPECT_NE(file.out.find(config.string()), std::string::npos) << file.out;
  EXPECT_NE(file.out.find("\"ads_fill_rate\""), std::string::npos) << file.out;
}

}  // namespace
