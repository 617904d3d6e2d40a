/*
 * Checks how settings are put together from built-in defaults, a JSON file and command-line flags,
 * with later sources winning over earlier ones. Most tests write a file into a temporary folder,
 * run the real parser on a made-up argv and then look at the result, the filled settings and the
 * recorded log. Failures are told apart by exit code, 1 for the file and 2 for flags, and by what
 * the message names. The file outlives a single parse, so tests that try several cases rewrite or
 * remove it between them.
 */
#include "settings/settings.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/log.h"
#include "settings/settings_fields.h"

namespace clicker {
namespace {

namespace fs = std::filesystem;

// The folder, the settings file path and the log recorder are new for each test, but within a test
// they are shared by all its Parse() calls, so log lines and the file carry over from one call to
// the next.
class SettingsTest : public testing::Test {
 protected:
  SettingsTest() {
    std::string pattern = (fs::temp_directory_path() / "clicker-settings-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    config_ = (dir_ / "settings.json").string();
    // The null lookup hides HOME and the XDG variables, which keeps the defaults the same on each
    // machine.
    defaults_ = Settings::Defaults([](const char*) -> const char* { return nullptr; });
    defaults_.data_dir = (dir_ / "data").string();
    defaults_.config_file = config_;  // never the real user's file
  }
  ~SettingsTest() override { fs::remove_all(dir_); }

  // Opening the stream truncates the file, so each call replaces the whole text. The temporary
  // stream closes at the end of the statement, before a parse can follow.
  void WriteConfig(const std::string& text) { std::ofstream(config_) << text; }

  // Runs the parser as main() would, with flags after the program name.
  ParseResult Parse(std::vector<std::string> flags, Settings& out) {
    std::vector<const char*> argv = {"/usr/games/clicker"};
    // argv holds borrowed pointers into flags, which lives until ParseSettings returns.
    for (const auto& f : flags) argv.push_back(f.c_str());
    return ParseSettings(static_cast<int>(argv.size()), argv.data(), defaults_, out);
  }

  fs::path dir_;
  std::string config_;
  Settings defaults_;
  RecordingLogSink log_;
  // Must stay below log_, which it refers to, so that it goes away first.
  ScopedLogSink scoped_log_{log_};
};

TEST(SettingsDefaults, PathsFollowXdgVariables) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* data_dir;
    const char* config_file;
  };
  // The second case gives "/cfg/" with a trailing slash and still expects a single slash in
  // "/cfg/clicker/settings.json". In the third both variables fall back to the folders under HOME.
  const Case cases[] = {
      {{{"HOME", "/home/ana"}}, "/home/ana/.local/share/clicker", "/home/ana/.config/clicker/settings.json"},
      {{{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "/cfg/"}},
       "/data/clicker",
       "/cfg/clicker/settings.json"},
      // Empty and relative values are ignored, as the XDG rules say.
      {{{"HOME", "/home/ana"}, {"XDG_DATA_HOME", ""}, {"XDG_CONFIG_HOME", "rel/cfg"}},
       "/home/ana/.local/share/clicker",
       "/home/ana/.config/clicker/settings.json"},
  };
  for (const Case& c : cases) {
    // The returned pointer points into the case's own map, which outlives the call. Null stands
    // for a variable that isn't set, unlike an empty string, which is set but has no text.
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

// Where the game looks for its assets by default, by where its binary is: an
// installed game takes its own share/clicker and never the source tree, even
// when that is gone or the build folder's name is a prefix of its folder.
TEST(SettingsDefaults, AssetsFollowTheBinarysPlace) {
  // The process id keeps test runs going on at the same time apart. The folder is cleared first in
  // case an earlier process with the same id left one behind.
  const fs::path root = fs::temp_directory_path() / ("clicker-assets-" + std::to_string(getpid()));
  fs::remove_all(root);
  // "bare/share/clicker" is left out on purpose, as is "share/clicker" at the root, so two cases
  // below expect a path that doesn't exist.
  for (const char* folder : {"usr/games", "usr/share/clicker", "bare/games", "build/tests", "buildx", "copy/assets"})
    fs::create_directories(root / folder);
  // The source path is only compared as text and is not created here. The build folder and its
  // subfolders must give it back as it stands.
  const std::string build = (root / "build").string(), source = "/src/assets";
  struct Case {
    const char* exe_dir;
    std::string want;
  } cases[] = {
      {"usr/games", (root / "usr/share/clicker").string()},
      {"bare/games", (root / "bare/share/clicker").string()},  // a broken install says where it looked
      {"build", source},
      {"build/tests", source},
      {"buildx", (root / "share/clicker").string()},
      {"copy", (root / "copy/assets").string()},
  };
  // The relative path is resolved from the binary's folder: "usr/games" and "../share/clicker"
  // give "usr/share/clicker" under the root. "buildx" must not count as inside "build", so it
  // gives "share/clicker" under the root. "copy" has an assets folder next to the binary, and that
  // one is taken.
  for (const Case& c : cases)
    EXPECT_EQ(settings_detail::AssetsDirFor((root / c.exe_dir).string(), "../share/clicker", build, source), c.want)
        << c.exe_dir;
  fs::remove_all(root);
}

TEST_F(SettingsTest, FileOverridesDefaultsAndFlagsOverrideFile) {
  // data_dir appears both here and among the flags, so it shows which one wins. The seed is the
  // largest 64-bit unsigned value, which a double can't hold exactly, so reading it through one
  // would change it.
  WriteConfig(R"({
    // comments are allowed
    "data_dir": "/from/file", "ads_fill_rate": 0.25,
    "seed": 18446744073709551615, "fps": 30, "flush_interval_ms": 0
  })");
  Settings s;
  ParseResult r = Parse({"--seconds", "2.5", "--data-dir", "/from/flag", "--headless"}, s);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_FALSE(r.exit_now);
  EXPECT_EQ(s.seconds, 2.5);                 // flag
  EXPECT_EQ(s.data_dir, "/from/flag");       // flag
  EXPECT_TRUE(s.headless);                   // flag: an action, never from the file
  EXPECT_EQ(s.ads_fill_rate, 0.25);          // file
  EXPECT_EQ(s.seed, 18446744073709551615u);  // file
  EXPECT_EQ(s.fps, 30);                      // file
  EXPECT_EQ(s.flush_interval_ms, 0);         // file
  EXPECT_FALSE(s.print_store);               // default
  EXPECT_EQ(s.config_file, config_);         // default
  // Comments in the file and a flag that overrides a file value are normal use and must not cause
  // a warning.
  EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(SettingsTest, FlagsAlone) {
  Settings s;
  // Both ways of giving a value are used here, "--seconds=0.25" in one word and "--seed" followed
  // by its number.
  ParseResult r = Parse({"--headless", "--print-store", "--seconds=0.25", "--seed", "18446744073709551615"}, s);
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
  // The default file holds a different fps, so 144 below proves that the named file replaced it;
  // 30 would mean that the default file was still being read.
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
  // /dev/null reads as empty, so naming it is a way to run without any settings file.
  ASSERT_TRUE(Parse({"--config", "/dev/null"}, s).ok);
  // Checked before the missing file is tried, because that parse does log and the recorder keeps
  // lines from all the calls.
  EXPECT_TRUE(log_.Lines().empty());

  // A named file that is missing works too, but says so.
  ASSERT_TRUE(Parse({"--config", (dir_ / "typo.json").string()}, s).ok);
  EXPECT_TRUE(log_.Contains("typo.json"));
}

TEST_F(SettingsTest, UnknownKeysWarnButDontFail) {
  // One key is valid and two are not known to the file, so the test can see that the valid one
  // still takes effect.
  WriteConfig(R"({"fps": 50, "window_scale": 2, "config_file": "/x"})");
  Settings s;
  ParseResult r = Parse({}, s);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(s.fps, 50);
  const auto lines = log_.Lines();
  // Exactly one warning for each of the two keys. The assertion also stops the loop below from
  // passing on an empty list.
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
  // Comments are allowed but a trailing comma is not. 59.5 isn't a whole number, 0 is below the
  // range, and 3000000000 is above 2147483647, the most a 32-bit int can hold. A number in quotes
  // is refused and not converted.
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
    // -7 is neither the default 60 nor within the accepted range, so finding it afterwards shows
    // that the parser wrote neither defaults nor a half-read file into the output.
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
  // The cases cover an unknown flag, a stray word, a missing value, and numbers that are
  // malformed, out of range or not finite. 18446744073709551616 is one more than the largest seed.
  const Case cases[] = {
      {{"--no-such-flag"}, "--no-such-flag"},
      {{"stray"}, "stray"},
      {{"--seconds", "soon"}, "--seconds"},
      {{"--seconds"}, "--seconds"},
      {{"--seconds", "-1"}, "--seconds"},
      {{"--seconds=nan"}, "--seconds"},
      {{"--seconds", "inf"}, "--seconds"},
      {{"--seed", "-3"}, "--seed"},                    // not wrapped round to a huge seed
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
    // Flag errors also point to --help, on top of naming what was wrong.
    EXPECT_NE(r.message.find("--help"), std::string::npos) << r.message;
  }
}

TEST_F(SettingsTest, RestoreBackupIsAFlagWithAnOptionalFile) {
  struct Case {
    std::vector<std::string> flags;
    bool restore;
    const char* file;
  };
  // The word after the flag is taken as the file only if it isn't a flag itself: with "--data-dir"
  // next, restore is true and the file stays empty. The "=" form works too.
  const Case cases[] = {
      {{}, false, ""},
      {{"--restore-backup"}, true, ""},
      {{"--restore-backup", "backups/save-1.db"}, true, "backups/save-1.db"},
      {{"--restore-backup", "--data-dir", "/d"}, true, ""},
      {{"--data-dir", "/d", "--restore-backup=old.db"}, true, "old.db"},
  };
  for (const Case& c : cases) {
    // Adds the flags to the failure messages of this round, since the checks below don't print
    // them.
    SCOPED_TRACE(testing::PrintToString(c.flags));
    Settings s;
    ASSERT_TRUE(Parse(c.flags, s).ok);
    EXPECT_EQ(s.restore_backup, c.restore);
    EXPECT_EQ(s.restore_backup_file, c.file);
  }
  // An action: the settings file cannot ask for it.
  WriteConfig(R"({"restore_backup": true})");
  Settings s;
  // The parse still succeeds: this key is only logged. The actions in ActionsAreFlagsOnly are
  // stricter and make the parse fail.
  ASSERT_TRUE(Parse({}, s).ok);
  EXPECT_FALSE(s.restore_backup);
  EXPECT_TRUE(log_.Contains("restore_backup"));
}

TEST_F(SettingsTest, HelpExitsZeroWithTheFlags) {
  WriteConfig("{ broken");  // --help works even with a bad settings file
  Settings s;
  // Help counts as success, so ok is true while exit_now tells the caller to stop. Code that looks
  // only at ok would go on and start the game.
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

// A setting outside its range, refused alike from the file (1, naming file
// and key) and from the flag (2, naming the flag). A null key or flag: that
// side does not exist.
struct BadValue {
  const char* name;
  const char* key;
  // Raw JSON text placed in the file unchanged, so a string value has to bring its own quotes.
  const char* json;
  const char* flag;
  // The value as typed on the command line. It may differ from the JSON one, as long as both are
  // out of range.
  const char* text;
};

// googletest finds this by its name and uses it to print the parameter; without it the struct
// would be shown as raw bytes.
void PrintTo(const BadValue& c, std::ostream* out) { *out << c.name; }

class SettingsOutOfRange : public SettingsTest, public testing::WithParamInterface<BadValue> {};

TEST_P(SettingsOutOfRange, IsRefusedFromTheFileAndFromTheFlag) {
  const BadValue& c = GetParam();
  if (c.key) {
    // Doubled braces are literal ones in fmt, so "fps" and "241" become {"fps": 241}.
    WriteConfig(fmt::format(R"({{"{}": {}}})", c.key, c.json));
    Settings s;
    s.fps = -7;  // untouched on failure
    ParseResult r = Parse({}, s);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.message.find(config_), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(fmt::format("\"{}\"", c.key)), std::string::npos) << r.message;
    // The message must show the refused value in the same form as in the file, quotes and escapes
    // included.
    EXPECT_NE(r.message.find(c.json), std::string::npos) << r.message;
    EXPECT_EQ(s.fps, -7);
  }
  if (c.flag) {
    // The bad file from the first half would make this parse fail too, and the flag's own check
    // would then not be what is tested.
    fs::remove(config_);
    Settings s;
    ParseResult r = Parse({c.flag, c.text}, s);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.message.find(c.flag), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("--help"), std::string::npos) << r.message;
  }
}

// Most numbers lie just past a limit, such as fps 241 where 240 is taken and 3601 where 3600 is.
// The report passwords of 15 and 17 characters miss the length of 16 on either side. The next two
// are 16 bytes long, one through a two-byte UTF-8 letter and one through a tab, so it is their
// content that gets them refused and not their length.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsOutOfRange,
    testing::Values(BadValue{"FillRateAboveOne", "ads_fill_rate", "5", "--ads-fill-rate", "2"},
                    BadValue{"FillRateBelowZero", "ads_fill_rate", "-0.01", "--ads-fill-rate", "-0.01"},
                    BadValue{"FpsHuge", "fps", "100000000", nullptr, nullptr},
                    BadValue{"FpsAboveMax", "fps", "241", nullptr, nullptr},
                    BadValue{"FlushNegative", "flush_interval_ms", "-1", nullptr, nullptr},
                    BadValue{"FlushOverAMinute", "flush_interval_ms", "60001", nullptr, nullptr},
                    BadValue{"AnalyticsBatchZero", "analytics_batch_seconds", "0", nullptr, nullptr},
                    BadValue{"ConnectivityCheckZero", "connectivity_check_seconds", "0", nullptr, nullptr},
                    BadValue{"ConnectivityCheckOverAnHour", "connectivity_check_seconds", "3601", nullptr, nullptr},
                    BadValue{"ConnectivityRetryZero", "connectivity_retry_seconds", "0", nullptr, nullptr},
                    BadValue{"ConnectivityRetryOverAnHour", "connectivity_retry_seconds", "3601", nullptr, nullptr},
                    BadValue{"AnalyticsBatchOverAnHour", "analytics_batch_seconds", "3601", nullptr, nullptr},
                    BadValue{"LoadDelayNegative", "ads_load_delay", "-1", "--ads-load-delay", "-1"},
                    BadValue{"LoadDelayOverAnHour", "ads_load_delay", "3601", "--ads-load-delay", "inf"},
                    BadValue{"VideoOfNoLength", "ads_video_seconds", "0", "--ads-video-seconds", "0"},
                    BadValue{"VideoTooLong", "ads_video_seconds", "601", "--ads-video-seconds", "601"},
                    BadValue{"RevenueNegative", "ads_revenue", "-0.001", "--ads-revenue", "-0.001"},
                    BadValue{"RevenueHuge", "ads_revenue", "1000000", "--ads-revenue", "1e9"},
                    BadValue{"SecondsOverAYear", nullptr, nullptr, "--seconds", "31536001"},
                    BadValue{"DataDirEmpty", "data_dir", R"("")", "--data-dir", ""},
                    BadValue{"DataDirOfAnotherUser", "data_dir", R"("~bob/x")", "--data-dir", "~bob/x"},
                    BadValue{"ConfigEmpty", nullptr, nullptr, "--config", ""},
                    BadValue{"AppKeyEmpty", "mediation_app_key", R"("")", "--mediation-app-key", ""},
                    BadValue{"ReportPasswordEmpty", "report_password", R"("")", "--report-password", ""},
                    BadValue{"ReportPasswordShort", "report_password", R"("0123456789abcde")", "--report-password",
                             "0123456789abcde"},
                    BadValue{"ReportPasswordLong", "report_password", R"("0123456789abcdefg")", "--report-password",
                             "0123456789abcdefg"},
                    BadValue{"ReportPasswordNotAscii", "report_password", R"("0123456789abcdé")", "--report-password",
                             "0123456789abcdé"},
                    BadValue{"ReportPasswordControl", "report_password", R"("0123456789abcde\t")", "--report-password",
                             "0123456789abcde\t"}),
    [](const testing::TestParamInfo<BadValue>& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, RangeEndsAreTaken) {
  struct Case {
    const char* key;   // nullptr: flag only
    const char* flag;  // nullptr: file only
    const char* value;
  };
  // The counterpart of the out-of-range list: together they pin each limit from both sides. Where
  // 0 is refused there, 0.001 is taken here, so that range leaves out zero itself. For
  // ads_fill_rate both 0 and 1 belong to the range.
  const Case cases[] = {
      {"ads_fill_rate", "--ads-fill-rate", "0"},
      {"ads_fill_rate", "--ads-fill-rate", "1"},
      {"fps", nullptr, "1"},
      {"fps", nullptr, "240"},
      {"flush_interval_ms", nullptr, "0"},
      {"flush_interval_ms", nullptr, "60000"},
      {"analytics_batch_seconds", nullptr, "0.001"},
      {"analytics_batch_seconds", nullptr, "3600"},
      {"connectivity_check_seconds", nullptr, "0.001"},
      {"connectivity_check_seconds", nullptr, "3600"},
      {"connectivity_retry_seconds", nullptr, "0.001"},
      {"connectivity_retry_seconds", nullptr, "3600"},
      {"ads_load_delay", "--ads-load-delay", "0"},
      {"ads_load_delay", "--ads-load-delay", "3600"},
      {"ads_video_seconds", "--ads-video-seconds", "0.001"},
      {"ads_video_seconds", "--ads-video-seconds", "600"},
      {"ads_revenue", "--ads-revenue", "0"},
      {"ads_revenue", "--ads-revenue", "1000"},
      {nullptr, "--seconds", "0"},
      {nullptr, "--seconds", "31536000"},
  };
  for (const Case& c : cases) {
    Settings s;
    if (c.key) {
      WriteConfig(fmt::format(R"({{"{}": {}}})", c.key, c.value));
      ParseResult r = Parse({}, s);
      EXPECT_TRUE(r.ok) << r.message;
    }
    if (c.flag) {
      // Without this the value from the file would still be read, and the flag wouldn't be tried
      // alone.
      fs::remove(config_);
      ParseResult r = Parse({c.flag, c.value}, s);
      EXPECT_TRUE(r.ok) << r.message;
    }
  }
}

// A stray "print_store": true must not turn every launch into a store dump.
TEST_F(SettingsTest, ActionsAreFlagsOnly) {
  // The value is true for all of them, even for "seconds" and "script", which take a number and a
  // path as flags. What matters is that the key is refused and that the message leads the user to
  // the flag.
  const std::pair<const char*, const char*> actions[] = {{"print_store", "--print-store"},
                                                         {"headless", "--headless"},
                                                         {"seconds", "--seconds"},
                                                         {"fast", "--fast"},
                                                         {"script", "--script"}};
  for (const auto& [key, flag] : actions) {
    WriteConfig(fmt::format(R"({{"{}": true}})", key));
    Settings s;
    ParseResult r = Parse({}, s);
    EXPECT_FALSE(r.ok) << key;
    EXPECT_EQ(r.exit_code, 1) << key;
    EXPECT_NE(r.message.find(config_), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(fmt::format("\"{}\"", key)), std::string::npos) << r.message;
    // Naming the flag tells the user where the setting belongs, besides which file and key to
    // correct.
    EXPECT_NE(r.message.find(flag), std::string::npos) << r.message;
    EXPECT_FALSE(s.print_store || s.headless);
  }
}

// Sets HOME for one scope and puts it back afterwards. The environment belongs to the whole
// process, so a changed HOME would otherwise leak into later tests.
class ScopedHome {
 public:
  explicit ScopedHome(const char* home) {
    // The text is copied before setenv runs, because the pointer from getenv may no longer be
    // valid after the variable changes.
    if (const char* old = std::getenv("HOME")) old_ = old;
    setenv("HOME", home, 1);
  }
  ~ScopedHome() {
    if (old_)
      setenv("HOME", old_->c_str(), 1);
    else
      unsetenv("HOME");
  }

 private:
  // Empty means that HOME was not set at all, which is restored with unsetenv. A HOME set to an
  // empty string is kept as a value.
  std::optional<std::string> old_;
};

// Never the current folder of whoever started the game: the file's paths are
// the file's folder's, a flag's the folder it was typed in.
TEST_F(SettingsTest, DataDirPathsAreExpandedAndMadeAbsolute) {
  ScopedHome home("/home/ana");
  // Read at run time because a relative flag value is resolved against it, while a relative path
  // in the file is resolved against dir_.
  const std::string cwd = fs::current_path().string();
  struct Case {
    const char* from_file;  // or nullptr
    const char* from_flag;  // or nullptr
    std::string expected;
  };
  // "./a/../b" comes out as plain "b" in the file's folder, although no folder "a" was made there.
  // Absolute paths pass unchanged from either source.
  const Case cases[] = {
      {"rel/save", nullptr, (dir_ / "rel/save").string()},
      {"./a/../b", nullptr, (dir_ / "b").string()},
      {"~/games/x", nullptr, "/home/ana/games/x"},
      {"~", nullptr, "/home/ana"},
      {"/abs/y", nullptr, "/abs/y"},
      {nullptr, "rel", cwd + "/rel"},
      {nullptr, "~/flag", "/home/ana/flag"},
      {nullptr, "/abs/z", "/abs/z"},
  };
  for (const Case& c : cases) {
    // Flag cases write no file, so one left from an earlier round has to go first.
    fs::remove(config_);
    if (c.from_file) WriteConfig(fmt::format(R"({{"data_dir": "{}"}})", c.from_file));
    std::vector<std::string> flags;
    if (c.from_flag) flags = {"--data-dir", c.from_flag};
    Settings s;
    ParseResult r = Parse(flags, s);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(s.data_dir, c.expected) << (c.from_file ? c.from_file : c.from_flag);
  }
}

TEST_F(SettingsTest, FastNeedsHeadless) {
  Settings s;
  // A length alone isn't enough: --fast is refused as long as --headless is missing, and the
  // message names both flags.
  ParseResult r = Parse({"--fast", "--seconds", "60"}, s);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.message.find("--fast"), std::string::npos) << r.message;
  EXPECT_NE(r.message.find("--headless"), std::string::npos) << r.message;

  ASSERT_TRUE(Parse({"--headless", "--fast", "--seconds", "3600"}, s).ok);
  EXPECT_TRUE(s.fast && s.headless);
  EXPECT_EQ(s.seconds, 3600);

  // --help says what 0 seconds means.
  r = Parse({"--help"}, s);
  EXPECT_NE(r.message.find("--fast"), std::string::npos);
  EXPECT_NE(r.message.find("0 (the default) runs until stopped"), std::string::npos) << r.message;
}

// Flags of other parts of the program go through the same parser: values in
// order, the same error style, kept out of --help.
class ExtraFlagsTest : public SettingsTest {
 protected:
  // Each take function stores its value and reports back by string: empty accepts it, while other
  // text describes what was expected and goes into the error. Even "bad" is stored before it is
  // refused.
  ExtraFlagsTest() {
    auto take = [](std::vector<std::string>& into) {
      // The capture refers to the fixture's own vector and not to the outer lambda's parameter, so
      // it stays valid after the outer call returns.
      return [&into](const std::string& v) {
        into.push_back(v);
        return v == "bad" ? std::string("a good value") : std::string();
      };
    };
    extra_ = {{.name = "--one", .value_name = "V", .take = take(one_)},
              {.name = "--many", .value_name = "V", .repeatable = true, .take = take(many_)},
              {.name = "--after", .value_name = "V", .needs = "--one", .take = take(after_)}};
  }
  ParseResult ParseExtra(std::vector<std::string> flags) {
    std::vector<const char*> argv = {"clicker"};
    for (const auto& f : flags) argv.push_back(f.c_str());
    // Thrown away on return, because these tests look only at the result and at the vectors.
    Settings s;
    return ParseSettings(static_cast<int>(argv.size()), argv.data(), defaults_, s, extra_);
  }

  std::vector<ExtraFlag> extra_;
  // Filled through the references held in extra_. They collect over the whole test and are not
  // cleared between ParseExtra() calls.
  std::vector<std::string> one_, many_, after_;
};

TEST_F(ExtraFlagsTest, TakeTheirValuesInOrderOutOfHelp) {
  // The extra flags are mixed with a normal one and use both value forms. "--after" is allowed
  // because "--one" is also given.
  ParseResult r = ParseExtra({"--many", "a", "--one", "x", "--headless", "--many=b", "--after", "y"});
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(one_, std::vector<std::string>{"x"});
  EXPECT_EQ(many_, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(after_, std::vector<std::string>{"y"});

  r = ParseExtra({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.message.find("--headless"), std::string::npos);
  for (const char* hidden : {"--one", "--many", "--after"})
    EXPECT_EQ(r.message.find(hidden), std::string::npos) << hidden;
}

TEST_F(ExtraFlagsTest, BadUsesFailLikeOtherFlags) {
  struct Case {
    std::vector<std::string> flags;
    std::vector<std::string> fragments;
  };
  // In the first case take() answers "a good value" for "bad", so the message must hold the flag,
  // that text and the quoted value. The third repeats a flag that isn't repeatable, the fourth
  // lacks a value, and the fifth lacks the flag that "--after" needs.
  const Case cases[] = {
      {{"--one", "bad"}, {"--one", "a good value", "\"bad\""}},
      {{"--many", "a", "--many", "bad"}, {"--many", "a good value"}},
      {{"--one", "x", "--one", "y"}, {"--one"}},
      {{"--one"}, {"--one"}},
      {{"--after", "y"}, {"--after", "--one"}},
  };
  for (const Case& c : cases) {
    ParseResult r = ParseExtra(c.flags);
    EXPECT_FALSE(r.ok) << c.flags[0];
    EXPECT_EQ(r.exit_code, 2) << c.flags[0];
    EXPECT_NE(r.message.find("--help"), std::string::npos) << r.message;
    for (const auto& f : c.fragments) EXPECT_NE(r.message.find(f), std::string::npos) << r.message;
  }
  // Unregistered, they are unknown.
  Settings s;
  // Parse() passes no extra flags, so the same words that work in ParseExtra() are refused here.
  EXPECT_EQ(Parse({"--one", "x"}, s).exit_code, 2);
}

// One password keys the reports of the game, the decoder screen and the
// operator tools: built in, or set by the file or the flag.
TEST_F(SettingsTest, ReportPasswordIsTheBuiltInOneUnlessSet) {
  Settings s;
  ASSERT_TRUE(Parse({}, s).ok);
  EXPECT_EQ(s.report_password, DefaultReportPassword());
  // The built-in password has to meet the same rule as one that is set by hand.
  EXPECT_TRUE(IsReportPassword(s.report_password));

  WriteConfig(R"({"report_password": "file-password-16"})");
  ASSERT_TRUE(Parse({}, s).ok);
  EXPECT_EQ(s.report_password, "file-password-16");
  // The file from the step above is still there, so this also shows the flag winning over it.
  // Spaces are allowed, and both test passwords are exactly 16 characters long.
  ASSERT_TRUE(Parse({"--report-password", "flag password 16"}, s).ok);
  EXPECT_EQ(s.report_password, "flag password 16");

  ParseResult r = Parse({"--help"}, s);
  EXPECT_NE(r.message.find("--report-password"), std::string::npos) << r.message;
}

TEST_F(SettingsTest, ScriptNeedsHeadless) {
  Settings s;
  ParseResult r = Parse({"--script", "play.script"}, s);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.message.find("--script requires --headless"), std::string::npos) << r.message;

  ASSERT_TRUE(Parse({"--headless", "--fast", "--script", "play.script"}, s).ok);
  // The relative name is made absolute against the current folder, like a relative --data-dir
  // flag. The test creates no such file, so parsing doesn't depend on the script being there.
  EXPECT_EQ(s.script, (fs::current_path() / "play.script").string());
}

}  // namespace
}  // namespace clicker
