// Whole runs of the game binary without a window, on a fresh data folder.
#include <gtest/gtest.h>

#include "e2e/run_binary.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using clicker::e2e::ProcessResult;

ProcessResult Clicker(const std::string& args) { return clicker::e2e::RunClicker(args); }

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
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(HeadlessRun, FirstRunThenSecondRun) {
  ProcessResult first = Clicker("--headless --seconds 2 --data-dir " + dir.string());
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

  ProcessResult second = Clicker("--headless --seconds 1 --data-dir " + dir.string());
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

}  // namespace
