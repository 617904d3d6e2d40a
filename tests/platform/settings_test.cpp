#include "platform/settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/log.h"

namespace clicker {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public testing::Test {
 protected:
  SettingsTest() {
    std::string pattern = (fs::temp_directory_path() / "clicker-settings-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    config_ = (dir_ / "settings.json").string();
    defaults_ = Settings::Defaults([](const char*) -> const char* { return nullptr; });
    defaults_.data_dir = (dir_ / "data").string();
    defaults_.config_file = config_;  // never the real user's file
  }
  ~SettingsTest() override { fs::remove_all(dir_); }

  void WriteConfig(const std::string& text) { std::ofstream(config_) << text; }

  // Runs the parser as main() would, with flags after the program name.
  ParseResult Parse(std::vector<std::string> flags, Settings& out) {
    std::vector<const char*> argv = {"/usr/games/clicker"};
    for (const auto& f : flags) argv.push_back(f.c_str());
    return ParseSettings(static_cast<int>(argv.size()), argv.data(), defaults_, out);
  }

  fs::path dir_;
  std::string config_;
  Settings defaults_;
  RecordingLogSink log_;
  ScopedLogSink scoped_log_{log_};
};

TEST(SettingsDefaults, PathsFollowXdgVariables) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* data_dir;
    const char* config_file;
  };
  const Case cases[] = {
      {{{"HOME", "/home/ana"}},
       "/home/ana/.local/share/clicker", "/home/ana/.config/clicker/settings.json"},
      {{{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "/cfg/"}},
       "/data/clicker", "/cfg/clicker/settings.json"},
      // Empty and relative values are ignored, as the XDG rules say.
      {{{"HOME", "/home/ana"}, {"XDG_DATA_HOME", ""}, {"XDG_CONFIG_HOME", "rel/cfg"}},
       "/home/ana/.local/share/clicker", "/home/ana/.config/clicker/settings.json"},
  };
  for (const Case& c : cases) {
    const Settings s = Settings::Defaults([&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(s.data_dir, c.data_dir);
    EXPECT_EQ(s.config_file, c.config_file);
  }
  const Settings s = Settings::Defaults();
  EXPECT_EQ(s.fps, 60);
  EXPECT_EQ(s.flush_interval_ms, 1000);
  EXPECT_EQ(s.seconds, 0.0);
  EXPECT_EQ(s.seed, 0u);
  EXPECT_FALSE(s.headless || s.print_store);
}

TEST_F(SettingsTest, FileOverridesDefaultsAndFlagsOverrideFile) {
  WriteConfig(R"({
    // comments are allowed
    "data_dir": "/from/file", "headless": true, "seconds": 5,
    "seed": 18446744073709551615, "fps": 30, "flush_interval_ms": 0
  })");
  Settings s;
  ParseResult r = Parse({"--seconds", "2.5", "--data-dir", "/from/flag"}, s);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_FALSE(r.exit_now);
  EXPECT_EQ(s.seconds, 2.5);                        // flag
  EXPECT_EQ(s.data_dir, "/from/flag");              // flag
  EXPECT_TRUE(s.headless);                          // file
  EXPECT_EQ(s.seed, 18446744073709551615u);         // file
  EXPECT_EQ(s.fps, 30);                             // file
  EXPECT_EQ(s.flush_interval_ms, 0);                // file
  EXPECT_FALSE(s.print_store);                      // default
  EXPECT_EQ(s.config_file, config_);                // default
  EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(SettingsTest, FlagsAlone) {
  Settings s;
  ParseResult r = Parse(
      {"--headless", "--print-store", "--seconds=0.25", "--seed", "18446744073709551615"}, s);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_TRUE(s.headless);
  EXPECT_TRUE(s.print_store);
  EXPECT_EQ(s.seconds, 0.25);
  EXPECT_EQ(s.seed, 18446744073709551615u);
  EXPECT_EQ(s.data_dir, defaults_.data_dir);

  // No file and no flags: the defaults, quietly.
  Settings plain;
  ASSERT_TRUE(Parse({}, plain).ok);
  EXPECT_EQ(plain.data_dir, defaults_.data_dir);
  EXPECT_EQ(plain.fps, 60);
  EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(SettingsTest, ConfigFlagPicksTheFile) {
  const std::string other = (dir_ / "other.json").string();
  std::ofstream(other) << R"({"fps": 144})";
  WriteConfig(R"({"fps": 30})");
  Settings s;
  ASSERT_TRUE(Parse({"--config", other}, s).ok);
  EXPECT_EQ(s.fps, 144);
  EXPECT_EQ(s.config_file, other);
}

TEST_F(SettingsTest, AbsentOrEmptyFileIsFine) {
  Settings s;
  ASSERT_TRUE(Parse({}, s).ok);  // the default file doesn't exist
  WriteConfig("  \n");
  ASSERT_TRUE(Parse({}, s).ok);
  ASSERT_TRUE(Parse({"--config", "/dev/null"}, s).ok);
  EXPECT_TRUE(log_.Lines().empty());

  // A named file that is missing works too, but says so.
  ASSERT_TRUE(Parse({"--config", (dir_ / "typo.json").string()}, s).ok);
  EXPECT_TRUE(log_.Contains("typo.json"));
}

TEST_F(SettingsTest, UnknownKeysWarnButDontFail) {
  WriteConfig(R"({"fps": 50, "window_scale": 2, "config_file": "/x"})");
  Settings s;
  ParseResult r = Parse({}, s);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(s.fps, 50);
  const auto lines = log_.Lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    EXPECT_EQ(line.level, LogLevel::Warning);
    EXPECT_NE(line.text.find(config_), std::string::npos);
  }
  EXPECT_TRUE(log_.Contains("\"window_scale\""));
  EXPECT_TRUE(log_.Contains("\"config_file\""));  // the file can't name another file
}

TEST_F(SettingsTest, BadFilesAreErrorsNamingFileAndKey) {
  struct Case {
    const char* text;
    const char* fragment;  // besides the file name
  };
  const Case cases[] = {
      {R"({"fps": 30,})", "not valid JSON"},
      {R"({"fps": )", "not valid JSON"},
      {R"([1, 2])", "JSON object"},
      {R"({"fps": "60"})", "\"fps\""},
      {R"({"fps": 59.5})", "\"fps\""},
      {R"({"fps": 0})", "\"fps\""},
      {R"({"fps": 3000000000})", "\"fps\""},
      {R"({"seed": -1})", "\"seed\""},
      {R"({"seconds": -0.5})", "\"seconds\""},
      {R"({"seconds": "10"})", "\"seconds\""},
      {R"({"headless": "yes"})", "\"headless\""},
      {R"({"headless": 1})", "\"headless\""},
      {R"({"data_dir": 5})", "\"data_dir\""},
      {R"({"data_dir": null})", "\"data_dir\""},
  };
  for (const Case& c : cases) {
    WriteConfig(c.text);
    Settings s;
    s.fps = -7;  // untouched on failure
    ParseResult r = Parse({}, s);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_TRUE(r.exit_now) << c.text;
    EXPECT_NE(r.exit_code, 0) << c.text;
    EXPECT_NE(r.message.find(config_), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(c.fragment), std::string::npos) << r.message;
    EXPECT_EQ(s.fps, -7) << c.text;
  }
}

TEST_F(SettingsTest, UnreadableFileIsAnError) {
  fs::create_directory(config_);  // reading a folder fails even as root
  Settings s;
  ParseResult r = Parse({}, s);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.message.find(config_), std::string::npos) << r.message;
}

TEST_F(SettingsTest, BadFlagsFailWithAMessage) {
  struct Case {
    std::vector<std::string> flags;
    const char* fragment;
  };
  const Case cases[] = {
      {{"--no-such-flag"}, "--no-such-flag"},
      {{"stray"}, "stray"},
      {{"--seconds", "soon"}, "--seconds"},
      {{"--seconds"}, "--seconds"},
      {{"--seconds", "-1"}, "--seconds"},
      {{"--seconds=nan"}, "--seconds"},
      {{"--seconds", "inf"}, "--seconds"},
      {{"--seed", "-3"}, "--seed"},  // not wrapped round to a huge seed
      {{"--seed", "18446744073709551616"}, "--seed"},  // not clamped either
      {{"--seed", "12x"}, "--seed"},
      {{"--fps", "30"}, "--fps"},  // file-only setting
  };
  for (const Case& c : cases) {
    Settings s;
    ParseResult r = Parse(c.flags, s);
    EXPECT_FALSE(r.ok) << c.flags[0];
    EXPECT_TRUE(r.exit_now) << c.flags[0];
    EXPECT_NE(r.exit_code, 0) << c.flags[0];
    EXPECT_NE(r.message.find(c.fragment), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("--help"), std::string::npos) << r.message;
  }
}

TEST_F(SettingsTest, HelpExitsZeroWithTheFlags) {
  WriteConfig("{ broken");  // --help works even with a bad settings file
  Settings s;
  ParseResult r = Parse({"--help"}, s);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.exit_now);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.message.find("Orvanel Tap — a tapping game."), std::string::npos) << r.message;
  EXPECT_NE(r.message.find("clicker"), std::string::npos);
  EXPECT_EQ(r.message.find("/usr/games"), std::string::npos);  // program name, not path
  for (const char* flag : {"--config", "--headless", "--seconds", "--print-store", "--seed"}) {
    EXPECT_NE(r.message.find(flag), std::string::npos) << flag;
  }
}

}  // namespace
}  // namespace clicker
