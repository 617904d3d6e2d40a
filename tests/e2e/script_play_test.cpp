// clicker --headless --fast --script: the real game driven by a script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "e2e/run_binary.h"

namespace {

namespace fs = std::filesystem;
using clicker::e2e::ProcessResult;
using clicker::e2e::RunClicker;

const std::string kTapArea = "Canvas/Levels/Content/Level_0/Picture/TapArea";

// A script's first wait: its time starts on the start screen, and the game
// scene is there `seconds` after the game scene's own start.
std::string FirstWait(double seconds) {
  std::ostringstream text;
  text << "wait " << seconds + clicker::e2e::kStartUpSeconds << "\n";
  return text.str();
}

class ScriptedPlay : public testing::Test {
 protected:
  ScriptedPlay() {
    std::string pattern = (fs::temp_directory_path() / "clicker-script-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
  }
  ~ScriptedPlay() override { fs::remove_all(dir_); }

  // Plays `script` on a fresh data folder of its own; `name` tells them apart.
  ProcessResult Play(const std::string& name, const std::string& script) {
    const fs::path file = dir_ / (name + ".script");
    std::ofstream(file) << script;
    return RunClicker("--headless --fast --seed 7 --config /dev/null --data-dir " + (dir_ / name).string() +
                      " --script " + file.string());
  }

  // key -> "type\tvalue"
  std::map<std::string, std::string> Store(const std::string& name) {
    auto values = clicker::e2e::PrintStore(dir_ / name);
    EXPECT_TRUE(values) << "--print-store failed for " << name;
    return values.value_or(std::map<std::string, std::string>{});
  }

  static int Int(const std::string& stored) { return std::stoi(stored.substr(stored.find('\t') + 1)); }

  fs::path dir_;
};

// Seven taps on the first gold mine, each worth one coin, against the same
// run without them.
TEST_F(ScriptedPlay, TapsReachTheStore) {
  ProcessResult idle = Play("idle", FirstWait(3));
  ASSERT_EQ(idle.code, 0) << idle.out;
  ProcessResult taps = Play("taps", "# a few taps\n" + FirstWait(1) + "press " + kTapArea + " 4\nwait 0.5\npress " +
                                        kTapArea + " 3\nwait 1.5\n");
  ASSERT_EQ(taps.code, 0) << taps.out;

  auto without = Store("idle");
  auto with = Store("taps");
  EXPECT_EQ(with["LevelClicks_0"], "int\t7");
  EXPECT_EQ(without.count("LevelClicks_0"), 0u);
  EXPECT_EQ(Int(with["Coins"]) - Int(without["Coins"]), 7) << with["Coins"] << " " << without["Coins"];
  EXPECT_EQ(with["TimePlayed"], without["TimePlayed"]) << "both ran the script's 3 s";
}

TEST_F(ScriptedPlay, AnActionOnAMissingObjectStopsTheRunWithStatus1) {
  ProcessResult run =
      Play("missing", FirstWait(1) + "press " + kTapArea + "\npress Canvas/Levels/Content/Level_0/Picture/Gem\n");
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_NE(run.out.find("missing.script:3"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("the path stops at Canvas/Levels/Content/Level_0/Picture"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("TapArea"), std::string::npos) << "it lists what is there: " << run.out;
  // What was played before is saved.
  EXPECT_EQ(Store("missing")["LevelClicks_0"], "int\t1");

  // A script that does not read is refused before the save is touched.
  run = Play("unread", "wait 1\ntap " + kTapArea + "\n");
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_NE(run.out.find("unread.script:2"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(dir_ / "unread"));
}

}  // namespace
