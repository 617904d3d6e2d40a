/*
 * Builds the settings in layers: defaults from the environment, then the JSON settings file, then
 * the command line flags, each overriding the one before. ForEachField is the single table of
 * settings; the file reader and the flag parser both walk it, so key, flag, type and minimum are
 * declared in one place. ParseSettings parses the flags first because they can name the file, but
 * applies them last. Both readers work on copies and write to the caller's object only on success.
 */
#include "platform/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <type_traits>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "platform/texts.h"

namespace clicker {

std::string DefaultMediationAppKey() { return texts::MediationDefaultAppKey(); }

namespace {

// One row of the table. T selects the conversions, and the member pointer lets generic code read
// or write the setting in whichever Settings object it holds. The strings are kept as bare
// pointers, so they must outlive the row and the copies ParseSettings captures in its lambdas.
template <typename T>
struct Field {
  T Settings::*member;
  const char* key;         // in the settings file; nullptr: flag only
  const char* flag;        // nullptr: settings file only
  const char* value_name;  // shown in --help after the flag
  const char* help;
  // Inclusive lower bound; nullopt means the value is not checked.
  std::optional<T> min = std::nullopt;
};

// Every setting, once. Order here is the order in --help.
template <typename Visit>
void ForEachField(Visit&& visit) {
  // Has no key, so a settings file cannot redirect to another one.
  visit(Field<std::string>{
      .member = &Settings::config_file, .key = nullptr, .flag = "--config", .value_name = "FILE",
      .help = texts::SettingsHelpConfig().c_str()});
  visit(Field<std::string>{
      .member = &Settings::data_dir, .key = "data_dir", .flag = "--data-dir", .value_name = "DIR",
      .help = texts::SettingsHelpDataDir().c_str()});
  visit(Field<bool>{
      .member = &Settings::headless, .key = "headless", .flag = "--headless", .value_name = nullptr,
      .help = texts::SettingsHelpHeadless().c_str()});
  visit(Field<double>{
      .member = &Settings::seconds, .key = "seconds", .flag = "--seconds", .value_name = "S",
      .help = texts::SettingsHelpSeconds().c_str(), .min = 0.0});
  visit(Field<bool>{
      .member = &Settings::print_store, .key = "print_store", .flag = "--print-store",
      .value_name = nullptr,
      .help = texts::SettingsHelpPrintStore().c_str()});
  visit(Field<uint64_t>{
      .member = &Settings::seed, .key = "seed", .flag = "--seed", .value_name = "N",
      .help = texts::SettingsHelpSeed().c_str()});
  // Has no flag, so it can be changed only in the settings file; the minimum refuses 0.
  visit(Field<int>{
      .member = &Settings::fps, .key = "fps", .flag = nullptr, .value_name = nullptr,
      .help = nullptr, .min = 1});
  visit(Field<int>{
      .member = &Settings::flush_interval_ms, .key = "flush_interval_ms", .flag = nullptr,
      .value_name = nullptr, .help = nullptr, .min = 0});
  visit(Field<double>{
      .member = &Settings::ads_load_delay, .key = "ads_load_delay", .flag = "--ads-load-delay",
      .value_name = "S", .help = texts::SettingsHelpAdsLoadDelay().c_str(), .min = 0.0});
  visit(Field<double>{
      .member = &Settings::ads_fill_rate, .key = "ads_fill_rate", .flag = "--ads-fill-rate",
      .value_name = "P", .help = texts::SettingsHelpAdsFillRate().c_str(), .min = 0.0});
  visit(Field<double>{
      .member = &Settings::ads_video_seconds, .key = "ads_video_seconds",
      .flag = "--ads-video-seconds", .value_name = "S",
      .help = texts::SettingsHelpAdsVideoSeconds().c_str(), .min = 0.0});
  visit(Field<double>{
      .member = &Settings::ads_revenue, .key = "ads_revenue", .flag = "--ads-revenue",
      .value_name = "R", .help = texts::SettingsHelpAdsRevenue().c_str(), .min = 0.0});
  visit(Field<std::string>{
      .member = &Settings::mediation_app_key, .key = "mediation_app_key",
      .flag = "--mediation-app-key", .value_name = "KEY",
      .help = texts::SettingsHelpMediationAppKey().c_str()});
}

constexpr int kExitBadFlags = 2;
constexpr int kExitBadSettings = 1;

std::string WithHelpHint(std::string_view error) {
  return texts::SettingsHelpHint(error);
}

// What a value of each type must look like in the settings file.
template <typename T>
const char* ExpectedValue() {
  if constexpr (std::is_same_v<T, std::string>) {
    return texts::SettingsExpectText().c_str();
  } else if constexpr (std::is_same_v<T, bool>) {
    return texts::SettingsExpectBool().c_str();
  } else if constexpr (std::is_same_v<T, double>) {
    return texts::SettingsExpectNumber().c_str();
  } else if constexpr (std::is_same_v<T, int>) {
    return texts::SettingsExpectInt().c_str();
  } else {
    // A field of a new type stops the build here until it gets its own wording; FromJson and
    // FromText need a look at the same time.
    static_assert(std::is_same_v<T, uint64_t>);
    return texts::SettingsExpectUnsigned().c_str();
  }
}

// Converts without coercion: a quoted number or a null gives nullopt, which the caller reports as
// a wrong type.
template <typename T>
std::optional<T> FromJson(const nlohmann::json& j) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (j.is_string()) return j.get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (j.is_boolean()) return j.get<bool>();
  } else if constexpr (std::is_same_v<T, double>) {
    // Whole numbers are accepted too, so 5 reads as 5.0.
    if (j.is_number()) return j.get<double>();
  } else if constexpr (std::is_same_v<T, int>) {
    // The parser stores non-negative integers as unsigned, and is_number_integer is true for those
    // as well, so this test has to come first. 3000000000 is above the int maximum and falls
    // through to nullopt, as does 60.0, which is a float.
    if (j.is_number_unsigned()) {
      auto v = j.get<uint64_t>();
      if (v <= static_cast<uint64_t>(std::numeric_limits<int>::max())) return static_cast<int>(v);
    } else if (j.is_number_integer()) {
      auto v = j.get<int64_t>();
      if (v >= std::numeric_limits<int>::min()) return static_cast<int>(v);
    }
  } else {
    // A negative number is stored as signed and so is refused rather than wrapped.
    if (j.is_number_unsigned()) return j.get<uint64_t>();
  }
  return std::nullopt;
}

// Strict: the whole text must be the number, in range.
template <typename T>
std::optional<T> FromText(std::string_view text) {
  T value{};
  // from_chars skips no spaces and takes no leading plus sign. For "12x" it stops at the x, so the
  // end check refuses it; an empty text fails with an error.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if constexpr (std::is_floating_point_v<T>) {
    // from_chars accepts "inf" and "nan" as floating point numbers, so they are turned away here.
    if (!std::isfinite(value)) return std::nullopt;
  }
  return value;
}

// NaN fails too.
template <typename T>
bool BelowMin(const Field<T>& field, const T& value) {
  // bool counts as arithmetic in C++, so it is excluded by name; bools and strings have no
  // minimum.
  if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
    return field.min && !(value >= *field.min);
  } else {
    return false;
  }
}

template <typename T>
std::string Shown(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else {
    return fmt::format("{}", value);
  }
}

std::string Home(const Settings::EnvLookup& getenv) {
  const char* home = getenv("HOME");
  // An empty HOME is treated like an unset one.
  if (home != nullptr && home[0] != '\0') return home;
  // No HOME (a service, an odd shell): ask the user database.
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  // A return of 0 with found still null means the user has no entry, so both are tested. pw_dir
  // points into buffer, and the returned string copies it before the buffer goes away.
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  // Last resort: paths become relative to the working directory.
  return ".";
}

// An XDG base folder: the variable when it holds an absolute path (the XDG
// rules say to ignore relative ones), else the fallback under home.
std::filesystem::path XdgDir(const Settings::EnvLookup& getenv, const char* variable,
                             const char* under_home) {
  const char* value = getenv(variable);
  // The test for a slash also rules out an empty value. With the variable unset and HOME at
  // /home/user, ".local/share" becomes /home/user/.local/share.
  if (value != nullptr && value[0] == '/') return value;
  return std::filesystem::path(Home(getenv)) / under_home;
}

// Reads the whole file. nullopt with error == 0: the file is absent.
std::optional<std::string> ReadFile(const std::string& path, int& error) {
  error = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing file leaves error at 0; a refused permission, for example, is reported. A
    // directory opens but then fails in read, so it is reported too.
    if (errno != ENOENT) error = errno;
    return std::nullopt;
  }
  std::string text;
  char chunk[8192];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal interrupted the read before any data came; try again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before close, which may overwrite errno.
      error = errno;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

// nlohmann's messages start with "[json.exception.parse_error.101] ".
std::string JsonErrorDetail(const nlohmann::json::exception& e) {
  std::string_view what = e.what();
  size_t end = what.find("] ");
  // Drops the bracketed prefix up to and including "] "; a message without it is kept whole.
  if (!what.empty() && what.front() == '[' && end != std::string_view::npos) {
    what.remove_prefix(end + 2);
  }
  return std::string(what);
}

std::string ProgramName(int argc, const char* const* argv) {
  // argv[0] may be null or empty, since the caller of exec chooses it.
  if (argc < 1 || argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0') return "clicker";
  return std::filesystem::path(argv[0]).filename().string();
}

// Ends the program early. ok follows from the code, so help, with code 0, is a success that still
// exits.
ParseResult Exit(int code, std::string message) {
  return ParseResult{.ok = code == 0, .exit_now = true, .exit_code = code,
                     .message = std::move(message)};
}

}  // namespace

Settings Settings::Defaults() {
  return Defaults([](const char* name) -> const char* { return std::getenv(name); });
}

Settings Settings::Defaults(const EnvLookup& getenv) {
  Settings s;
  s.data_dir = (XdgDir(getenv, "XDG_DATA_HOME", ".local/share") / "clicker").string();
  s.config_file =
      (XdgDir(getenv, "XDG_CONFIG_HOME", ".config") / "clicker" / "settings.json").string();
  return s;
}

// Returns "" on success and otherwise the problem as text, with settings unchanged. An absent file
// is a success.
std::string ApplySettingsFile(const std::string& path, Settings& settings) {
  int error = 0;
  std::optional<std::string> text = ReadFile(path, error);
  if (!text) {
    if (error == 0) return "";
    return texts::SettingsCannotRead(path, std::strerror(error));
  }
  // An empty file (or /dev/null) means no settings.
  if (text->find_first_not_of(" \t\r\n") == std::string::npos) return "";

  nlohmann::json root;
  try {
    root = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/true,
                                 /*ignore_comments=*/true);
  } catch (const nlohmann::json::exception& e) {
    return texts::SettingsNotJson(path, JsonErrorDetail(e));
  }
  if (!root.is_object()) {
    return texts::SettingsNotObject(path);
  }

  // Applied to a copy so that a bad value leaves `settings` as it was.
  Settings result = settings;
  std::string problem;
  std::set<std::string, std::less<>> known;
  ForEachField([&](const auto& field) {
    using T = std::remove_cvref_t<decltype(result.*(field.member))>;
    if (field.key == nullptr) return;
    // Recorded before the early return below, so known is complete even after a problem. Only the
    // first problem in table order is kept.
    known.insert(field.key);
    auto it = root.find(field.key);
    if (it == root.end() || !problem.empty()) return;
    std::optional<T> value = FromJson<T>(*it);
    if (!value) {
      problem = texts::SettingsWrongType(path,
                            field.key, ExpectedValue<T>(), it->dump());
    } else if (BelowMin(field, *value)) {
      problem = texts::SettingsTooSmall(path,
                            field.key, Shown(*field.min), Shown(*value));
    } else {
      result.*(field.member) = std::move(*value);
    }
  });
  if (!problem.empty()) return problem;

  // Reached only when every known key was good. Unknown keys draw a warning and do not fail the
  // load; "config_file" is one of them, as its row has no key.
  for (const auto& [key, value] : root.items()) {
    if (known.find(key) == known.end()) {
      Log::Warning(texts::SettingsUnknownKey(path, key));
    }
  }
  settings = std::move(result);
  return "";
}

ParseResult ParseSettings(int argc, const char* const* argv, Settings& out) {
  return ParseSettings(argc, argv, Settings::Defaults(), out);
}

// Writes out only when everything succeeded. If the result has exit_now set, out is untouched and
// the message holds the help or the error.
ParseResult ParseSettings(int argc, const char* const* argv, const Settings& defaults,
                          Settings& out) {
  CLI::App app{texts::SettingsDescription(),
               ProgramName(argc, argv)};

  // Flags are parsed into their own copy first: the settings file they name
  // is read next, then the flags given override what it said.
  Settings flagged = defaults;
  // Numbers arrive as text and are converted here: CLI11 would wrap "-3"
  // into a huge unsigned seed and clamp values that overflow.
  std::deque<std::string> texts;
  // These run after parsing and hold references to flagged and to elements of the deque above. A
  // deque leaves its elements in place as it grows at the end; a vector could move them and leave
  // the references dangling.
  std::vector<std::function<std::string()>> convert_flags;
  std::vector<std::function<void(Settings&)>> apply_flags;
  ForEachField([&](const auto& field) {
    using T = std::remove_cvref_t<decltype(flagged.*(field.member))>;
    if (field.flag == nullptr) return;
    CLI::Option* option = nullptr;
    if constexpr (std::is_same_v<T, bool>) {
      option = app.add_flag(field.flag, flagged.*(field.member), field.help);
    } else if constexpr (std::is_same_v<T, std::string>) {
      option = app.add_option(field.flag, flagged.*(field.member), field.help)
                   ->type_name(field.value_name);
    } else {
      std::string& text = texts.emplace_back();
      option = app.add_option(field.flag, text, field.help)->type_name(field.value_name);
      // field is captured by value because the row is a temporary inside ForEachField; option
      // belongs to app, which lives until the function returns.
      convert_flags.push_back([&flagged, &text, field, option]() -> std::string {
        // Without this, a flag that was not given would fail on its empty text.
        if (option->count() == 0) return "";
        std::optional<T> value = FromText<T>(text);
        if (!value) {
          return texts::SettingsFlagWrongType(field.flag, ExpectedValue<T>(), text);
        }
        if (BelowMin(field, *value)) {
          return texts::SettingsFlagTooSmall(field.flag, Shown(*field.min), text);
        }
        flagged.*(field.member) = *value;
        return "";
      });
    }
    apply_flags.push_back([&flagged, field, option](Settings& s) {
      // Copies only flags really given, so an untouched default does not hide the file's value:
      // with seed 7 in the file, the result is 7 without --seed and 9 with --seed 9.
      if (option->count() > 0) s.*(field.member) = flagged.*(field.member);
    });
  });

  try {
    // Stores strings and bools straight into flagged, while numbers land in the deque as text.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return Exit(0, app.help());
  } catch (const CLI::ParseError& e) {
    // CLI11's own message names the flag and what was wrong with it.
    return Exit(kExitBadFlags, WithHelpHint(e.what()));
  }
  // Runs before the file is read, so a bad number on the command line is reported ahead of a bad
  // settings file.
  for (const auto& convert : convert_flags) {
    if (std::string error = convert(); !error.empty()) {
      return Exit(kExitBadFlags, WithHelpHint(error));
    }
  }

  // Starts from defaults, not flagged, so that the file goes in below the flags.
  Settings result = defaults;
  const std::string& config = flagged.config_file;
  std::error_code ec;
  // Warns only about a file named by flag; the default one may be absent. If the check itself
  // fails, ec is set and ApplySettingsFile is left to report the cause.
  if (app.get_option("--config")->count() > 0 && !std::filesystem::exists(config, ec) && !ec) {
    // Not fatal, but a mistyped name shouldn't go unnoticed.
    Log::Warning(texts::SettingsConfigMissing(config));
  }
  if (std::string error = ApplySettingsFile(config, result); !error.empty()) {
    return Exit(kExitBadSettings, error);
  }
  for (const auto& apply : apply_flags) apply(result);
  out = std::move(result);
  return ParseResult{};
}

}  // namespace clicker
