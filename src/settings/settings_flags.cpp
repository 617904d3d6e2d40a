// The command line: CLI11 over the settings' flags and the extra flags the
// program registers (the window's, the screenshot stages').
#include <charconv>
#include <cmath>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <type_traits>
#include <vector>

#include <CLI/CLI.hpp>

#include "base/log.h"
#include "settings/settings.h"
#include "settings/settings_fields.h"
#include "text/texts.h"

namespace clicker {

using namespace settings_detail;

namespace {

constexpr int kExitBadFlags = 2;
constexpr int kExitBadSettings = 1;

std::string WithHelpHint(std::string_view error) { return texts::SettingsHelpHint(error); }

std::string BadFlag(std::string_view flag, std::string_view expected, std::string_view text) {
  return WithHelpHint(texts::SettingsFlagWrongType(flag, expected, text));
}

// Strict: the whole text must be the number, in the type's range.
template <typename T>
std::optional<T> FromText(const std::string& text) {
  if constexpr (std::is_same_v<T, TextList>) {
    TextList list;
    if (text.empty()) return list;
    size_t start = 0;
    for (;;) {
      const size_t comma = text.find(',', start);
      list.push_back(text.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return list;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return text;
  } else {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if constexpr (std::is_floating_point_v<T>) {
      if (!std::isfinite(value)) return std::nullopt;
    }
    return value;
  }
}

std::string ProgramName(int argc, const char* const* argv) {
  if (argc < 1 || argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0') return "clicker";
  return std::filesystem::path(argv[0]).filename().string();
}

// The extra flags' group, which --help leaves out. (CLI11's own way to hide
// a flag also leaves its name out of the errors about it.)
constexpr const char* kExtraGroup = "extra";

class HelpWithoutExtras : public CLI::Formatter {
 public:
  std::string make_group(std::string group, bool is_positional, std::vector<const CLI::Option*> opts) const override {
    if (group == kExtraGroup) return {};
    return CLI::Formatter::make_group(std::move(group), is_positional, std::move(opts));
  }
};

// --restore-backup [FILE]: an action with an optional value, so outside the
// field table, and a flag only.
CLI::Option* AddRestoreBackupFlag(CLI::App& app, Settings& flagged) {
  return app.add_option("--restore-backup", flagged.restore_backup_file, texts::SettingsHelpRestoreBackup())
      ->expected(0, 1)
      ->type_name("[FILE]");
}

ParseResult Exit(int code, std::string message) {
  return ParseResult{.ok = code == 0, .exit_now = true, .exit_code = code, .message = std::move(message)};
}

// The settings' own flags. Values arrive as text and are checked after the
// parse: CLI11 would wrap "-3" into a huge unsigned seed and clamp values
// that overflow, and the file's reader applies the same checks.
struct FieldFlags {
  std::deque<std::string> texts;
  std::vector<std::function<std::string()>> convert;       // into the flagged copy; "" or the error
  std::vector<std::function<void(Settings&)>> apply;       // the flags given, over the file's
  std::vector<std::pair<std::string, CLI::Option*>> keys;  // the file key each flag sets
};

void AddFieldFlags(CLI::App& app, Settings& flagged, FieldFlags& flags) {
  ForEachField([&](const auto& field) {
    using T = std::remove_cvref_t<decltype(flagged.*(field.member))>;
    if (field.flag == nullptr) return;
    CLI::Option* option = nullptr;
    if constexpr (std::is_same_v<T, bool>) {
      option = app.add_flag(field.flag, flagged.*(field.member), field.help);
    } else {
      std::string& text = flags.texts.emplace_back();
      option = app.add_option(field.flag, text, field.help)->type_name(field.value_name);
      flags.convert.push_back([&flagged, &text, field, option]() -> std::string {
        if (option->count() == 0) return "";
        std::error_code ec;
        std::optional<T> value = FromText<T>(text);
        if (!value || !Accept(field, *value, std::filesystem::current_path(ec))) {
          return BadFlag(field.flag, Expected(field), text);
        }
        flagged.*(field.member) = std::move(*value);
        return "";
      });
    }
    flags.apply.push_back([&flagged, field, option](Settings& s) {
      if (option->count() > 0) s.*(field.member) = flagged.*(field.member);
    });
    flags.keys.emplace_back(field.key ? field.key : field.flag, option);
  });
}

// The extra flags: out of --help, each value handed over once parsing is done.
void AddExtraFlags(CLI::App& app, const std::vector<ExtraFlag>& extra, std::deque<std::vector<std::string>>& values) {
  app.formatter(std::make_shared<HelpWithoutExtras>());
  std::vector<CLI::Option*> options;
  for (const ExtraFlag& flag : extra) {
    CLI::Option* option =
        app.add_option(flag.name, values.emplace_back())
            ->type_name(flag.value_name)
            ->group(kExtraGroup)
            ->expected(1)
            ->multi_option_policy(flag.repeatable ? CLI::MultiOptionPolicy::TakeAll : CLI::MultiOptionPolicy::Throw);
    options.push_back(option);
  }
  for (size_t i = 0; i < extra.size(); ++i) {
    if (!extra[i].needs.empty()) options[i]->needs(extra[i].needs);
  }
}

// A flag given without the one it needs; "" when none is.
std::string MissingPartner(CLI::App& app, const Settings& flagged) {
  if (flagged.fast && !flagged.headless) {
    // Checked here rather than by CLI11, whose --help would show it oddly.
    return WithHelpHint(texts::SettingsFlagNeeds("--fast", "--headless"));
  }
  // A window's scripted run (the hidden --screenshot) plays a script too, for the picture at its end.
  const CLI::Option* shot = app.get_option_no_throw("--screenshot");
  if (app.get_option("--script")->count() > 0 && !flagged.headless && !(shot && shot->count() > 0)) {
    return WithHelpHint(texts::SettingsFlagNeeds("--script", "--headless"));
  }
  return "";
}

// The values as text, checked and taken; the first error, or "".
std::string TakeValues(const FieldFlags& fields, const std::vector<ExtraFlag>& extra,
                       const std::deque<std::vector<std::string>>& extra_values) {
  for (const auto& convert : fields.convert) {
    if (std::string error = convert(); !error.empty()) return error;
  }
  for (size_t i = 0; i < extra.size(); ++i) {
    for (const std::string& value : extra_values[i]) {
      if (std::string expected = extra[i].take(value); !expected.empty()) {
        return BadFlag(extra[i].name, expected, value);
      }
    }
  }
  return "";
}

// The settings file the flags name, over `result`, then the flags given over
// that. Returns the file's error, or "".
std::string ReadUnderFlags(CLI::App& app, const Settings& flagged, const FieldFlags& fields, const CLI::Option* restore,
                           Settings& result) {
  const std::string& config = flagged.config_file;
  std::error_code ec;
  if (app.get_option("--config")->count() > 0 && !std::filesystem::exists(config, ec) && !ec) {
    // Not fatal, but a mistyped name shouldn't go unnoticed.
    Log::Warning(texts::SettingsConfigMissing(config));
  }
  std::set<std::string> given;  // by the file or a flag
  if (std::string error = ApplySettingsFile(config, result, &given); !error.empty()) return error;
  for (const auto& apply : fields.apply) apply(result);
  result.restore_backup = restore->count() > 0;
  result.restore_backup_file = flagged.restore_backup_file;
  for (const auto& [key, option] : fields.keys)
    if (option->count() > 0) given.insert(key);
  // --ops-url moves every address that neither the file nor a flag gave itself.
  if (app.get_option("--ops-url")->count() > 0) DeriveAddresses(result, given);
  return "";
}

}  // namespace

ParseResult ParseSettings(int argc, const char* const* argv, Settings& out, const std::vector<ExtraFlag>& extra) {
  return ParseSettings(argc, argv, Settings::Defaults(), out, extra);
}

ParseResult ParseSettings(int argc, const char* const* argv, const Settings& defaults, Settings& out,
                          const std::vector<ExtraFlag>& extra) {
  CLI::App app{texts::SettingsDescription(), ProgramName(argc, argv)};
  // Flags are parsed into their own copy first: the settings file they name
  // is read next, then the flags given override what it said.
  Settings flagged = defaults;
  FieldFlags fields;
  AddFieldFlags(app, flagged, fields);
  CLI::Option* restore = AddRestoreBackupFlag(app, flagged);
  std::deque<std::vector<std::string>> extra_values;
  AddExtraFlags(app, extra, extra_values);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return Exit(0, app.help());
  } catch (const CLI::ParseError& e) {
    // CLI11's own message names the flag and what was wrong with it.
    return Exit(kExitBadFlags, WithHelpHint(e.what()));
  }
  if (std::string error = MissingPartner(app, flagged); !error.empty()) return Exit(kExitBadFlags, error);
  if (std::string error = TakeValues(fields, extra, extra_values); !error.empty()) return Exit(kExitBadFlags, error);
  Settings result = defaults;
  if (std::string error = ReadUnderFlags(app, flagged, fields, restore, result); !error.empty())
    return Exit(kExitBadSettings, error);
  out = std::move(result);
  return ParseResult{};
}

}  // namespace clicker
