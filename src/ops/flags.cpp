#include "ops/flags.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <tuple>
#include <vector>

#include "ops/http/caller.h"
#include "ops/password_file.h"
#include "settings/settings.h"
#include "text/texts.h"

namespace clicker::ops {
namespace {

std::filesystem::path XdgDir(const EnvLookup& getenv, const char* variable, const char* under_home) {
  const char* value = getenv(variable);
  // The XDG rule: only an absolute path counts.
  if (value && value[0] == '/') return value;
  const char* home = getenv("HOME");
  return std::filesystem::path(home && home[0] ? home : ".") / under_home;
}

}  // namespace

OpsOptions DefaultOptions(const EnvLookup& getenv) {
  OpsOptions options;
  options.data_dir = XdgDir(getenv, "XDG_DATA_HOME", ".local/share") / texts::OpsProgramName();
  options.config_file = XdgDir(getenv, "XDG_CONFIG_HOME", ".config") / texts::OpsProgramName() / texts::OpsConfigFile();
  return options;
}

bool ParseListen(std::string_view text, std::string& host, int& port) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view host_part = text.substr(0, colon);
  std::string_view port_part = text.substr(colon + 1);
  if (host_part.front() == '[') {
    if (host_part.size() < 3 || host_part.back() != ']') return false;
    host_part = host_part.substr(1, host_part.size() - 2);
  } else if (host_part.find(':') != std::string_view::npos) {
    return false;  // an IPv6 host needs its brackets
  }
  int value = -1;
  auto [end, ec] = std::from_chars(port_part.data(), port_part.data() + port_part.size(), value);
  if (ec != std::errc() || end != port_part.data() + port_part.size() || port_part.empty() || value < 0 ||
      value > 65535) {
    return false;
  }
  host = std::string(host_part);
  port = value;
  return true;
}

namespace {

struct LimitFlag {
  const char* name;
  const std::string& help;
  RateLimit& limit;
  std::string text;
};

// What the command line gives as text, read into the options only after
// parsing, once each can be checked with the others.
struct FlagTexts {
  explicit FlagTexts(OpsOptions& options)
      : listen(texts::OpsListenText(options.host, options.port)),
        console_listen(texts::OpsListenText(options.console_host, options.console_port)),
        data_dir(options.data_dir.string()),
        config(options.config_file.string()),
        limits{
            LimitFlag{"--limit-account-create", texts::OpsHelpLimitCreate(), options.account_create_limit, {}},
            LimitFlag{"--limit-sign-in", texts::OpsHelpLimitSignIn(), options.sign_in_limit, {}},
            LimitFlag{"--limit-console-sign-in", texts::OpsHelpLimitConsole(), options.console_sign_in_limit, {}},
        } {}

  std::string listen;
  std::string console_listen;
  std::string data_dir;
  std::string config;
  LimitFlag limits[3];
  double header_timeout = 0, body_timeout = 0, idle_timeout = 0;
  std::string password = DefaultReportPassword();
  // Given in a file, the password stays off the command line that `ps` shows.
  std::string password_file;
  std::vector<CLI::Option*> password_flags, password_file_flags;
};

// The operator's commands instead of the server; their flags may also come
// after their names.
struct Commands {
  CLI::App* payouts = nullptr;
  int64_t decode = 0;
  CLI::Option* decode_flag = nullptr;
  CLI::App* backup = nullptr;
  std::string backup_file;
  int backup_keep = 0;
  CLI::Option* keep_flag = nullptr;
  CLI::App* add_operator = nullptr;
  std::string operator_name;
};

void AddPasswordFlags(CLI::App& app, FlagTexts& t) {
  t.password_flags.push_back(
      app.add_option("--report-password", t.password, texts::OpsHelpReportPassword())->type_name("P"));
  t.password_file_flags.push_back(
      app.add_option("--report-password-file", t.password_file, texts::OpsHelpReportPasswordFile())->type_name("FILE"));
}

void AddServerFlags(CLI::App& app, OpsOptions& options, FlagTexts& t) {
  app.add_option("--listen", t.listen, texts::OpsHelpListen())->type_name("HOST:PORT")->capture_default_str();
  app.add_option("--data-dir", t.data_dir, texts::OpsHelpDataDir())->type_name("DIR")->capture_default_str();
  app.add_option("--config", t.config, texts::OpsHelpConfig())->type_name("FILE")->capture_default_str();
  app.add_option("--local-country", options.local_country, texts::OpsHelpLocalCountry())->type_name("NAME");
  app.add_option("--threads", options.threads, texts::OpsHelpThreads())->type_name("N")->check(CLI::Range(0, 4096));
  for (LimitFlag& flag : t.limits) {
    flag.text = RateLimitText(flag.limit);
    app.add_option(flag.name, flag.text, flag.help)->type_name(texts::OpsLimitTypeName())->capture_default_str();
  }
  app.add_option("--limit-addresses", options.limit_addresses, texts::OpsHelpLimitAddresses())
      ->type_name("N")
      ->check(CLI::Range(std::size_t{1}, std::size_t{100'000'000}))
      ->capture_default_str();
  // Connections, deadlines, listeners and proxies.
  app.add_option("--console-listen", t.console_listen, texts::OpsHelpConsoleListen())
      ->type_name("HOST:PORT")
      ->capture_default_str();
  auto seconds = [](std::chrono::milliseconds ms) { return static_cast<double>(ms.count()) / 1000.0; };
  t.header_timeout = seconds(options.header_timeout);
  t.body_timeout = seconds(options.body_timeout);
  t.idle_timeout = seconds(options.idle_timeout);
  for (auto [flag, value, help] : {std::tuple{"--header-timeout", &t.header_timeout, &texts::OpsHelpHeaderTimeout()},
                                   std::tuple{"--body-timeout", &t.body_timeout, &texts::OpsHelpBodyTimeout()},
                                   std::tuple{"--idle-timeout", &t.idle_timeout, &texts::OpsHelpIdleTimeout()}}) {
    app.add_option(flag, *value, *help)->type_name("S")->check(CLI::Range(0.01, 3600.0))->capture_default_str();
  }
  app.add_option("--max-connections-per-address", options.max_connections_per_address,
                 texts::OpsHelpMaxConnectionsPerAddress())
      ->type_name("N")
      ->check(CLI::Range(1, 1'000'000))
      ->capture_default_str();
  app.add_option("--trusted-proxy", options.trusted_proxies, texts::OpsHelpTrustedProxy())
      ->type_name("CIDR")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  AddPasswordFlags(app, t);
}

void AddCommands(CLI::App& app, FlagTexts& t, Commands& c) {
  c.payouts = app.add_subcommand("payouts", texts::OpsHelpPayouts());
  c.payouts->add_option("--data-dir", t.data_dir, texts::OpsHelpPayoutsDataDir())->type_name("DIR");
  AddPasswordFlags(*c.payouts, t);
  c.decode_flag =
      c.payouts->add_option("--decode", c.decode, texts::OpsHelpDecode())->type_name("ID")->check(CLI::PositiveNumber);
  c.backup = app.add_subcommand("backup", texts::OpsHelpBackup());
  c.backup->add_option("--data-dir", t.data_dir, texts::OpsHelpPayoutsDataDir())->type_name("DIR");
  c.keep_flag = c.backup->add_option("--keep", c.backup_keep, texts::OpsHelpBackupKeep())
                    ->type_name("N")
                    ->check(CLI::Range(1, 100000));
  c.backup->add_option("FILE", c.backup_file, texts::OpsHelpBackupFile())->type_name("FILE")->required();
  c.add_operator = app.add_subcommand("add-operator", texts::OpsHelpAddOperator());
  c.add_operator->add_option("--data-dir", t.data_dir, texts::OpsHelpDataDir())->type_name("DIR");
  c.add_operator->add_option("NAME", c.operator_name, texts::OpsHelpOperatorName())->type_name("NAME")->required();
  app.require_subcommand(0, 1);
}

std::size_t Given(const std::vector<CLI::Option*>& flags) {
  std::size_t count = 0;
  for (const CLI::Option* flag : flags) count += flag->count();
  return count;
}

// The report password, from its flag or its file (never both); every
// command needs it.
std::optional<FlagsResult> TakePassword(FlagTexts& t, OpsOptions& options) {
  const bool password_given = Given(t.password_flags) > 0;
  const bool password_file_given = Given(t.password_file_flags) > 0;
  if (password_given && password_file_given) return FlagsResult{false, 2, texts::OpsPasswordFlagsBoth()};
  if (password_file_given) {
    PasswordFileRead read = ReadReportPasswordFile(t.password_file);
    if (!read.error.empty()) return FlagsResult{false, 2, read.error};
    t.password = std::move(read.password);
  }
  if (!IsReportPassword(t.password)) {
    return FlagsResult{false, 2, texts::OpsBadReportPassword(static_cast<int64_t>(kReportPasswordLength))};
  }
  options.report_password = t.password;
  return std::nullopt;
}

// The command named, if one is: it reads only the data folder and its own flags.
std::optional<FlagsResult> TakeCommand(const FlagTexts& t, const Commands& c, OpsOptions& options) {
  if (c.payouts->parsed()) {
    FlagsResult result;
    result.payouts = PayoutsCommand{std::filesystem::absolute(t.data_dir), t.password, std::nullopt};
    if (c.decode_flag->count() > 0) result.payouts->decode = c.decode;
    return result;
  }
  if (!c.backup->parsed() && !c.add_operator->parsed()) return std::nullopt;
  options.data_dir = std::filesystem::absolute(t.data_dir);
  FlagsResult result;
  if (c.backup->parsed()) {
    result.backup = BackupCommand{std::filesystem::absolute(c.backup_file), std::nullopt};
    if (c.keep_flag->count() > 0) result.backup->keep = c.backup_keep;
  }
  if (c.add_operator->parsed()) result.add_operator = c.operator_name;
  return result;
}

FlagsResult TakeServerFlags(FlagTexts& t, OpsOptions& options) {
  if (!ParseListen(t.listen, options.host, options.port)) return {false, 2, texts::OpsBadListen(t.listen)};
  for (LimitFlag& flag : t.limits) {
    std::optional<RateLimit> limit = ParseRateLimit(flag.text);
    if (!limit) {
      return {false, 2,
              texts::OpsBadLimit(flag.name, kMaxLimitBurst, static_cast<int64_t>(kMaxLimitPerSecond), flag.text)};
    }
    flag.limit = *limit;
  }
  if (!ParseListen(t.console_listen, options.console_host, options.console_port)) {
    return {false, 2, texts::OpsBadConsoleListen(t.console_listen)};
  }
  for (const std::string& range : options.trusted_proxies) {
    if (!http::AddressRanges().Add(range)) return {false, 2, texts::OpsBadTrustedProxy(range)};
  }
  auto milliseconds = [](double s) { return std::chrono::milliseconds(static_cast<int64_t>(s * 1000.0 + 0.5)); };
  options.header_timeout = milliseconds(t.header_timeout);
  options.body_timeout = milliseconds(t.body_timeout);
  options.idle_timeout = milliseconds(t.idle_timeout);
  if (!IsKnownCountry(options.local_country)) {
    return {false, 2, texts::OpsUnknownLocalCountry(options.local_country)};
  }
  options.data_dir = std::filesystem::absolute(t.data_dir);
  options.config_file = t.config.empty() ? std::filesystem::path() : std::filesystem::absolute(t.config);
  return {};
}

}  // namespace

FlagsResult ParseOpsFlags(int argc, const char* const* argv, OpsOptions& options) {
  CLI::App app{texts::OpsDescription(), texts::OpsProgramName()};
  FlagTexts t(options);
  Commands commands;
  AddServerFlags(app, options, t);
  AddCommands(app, t, commands);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return {false, 0, app.help()};  // the subcommand's, when one is named
  } catch (const CLI::ParseError& e) {
    return {false, 2, texts::OpsBadFlags(e.what())};
  }
  if (auto refused = TakePassword(t, options)) return *refused;
  if (t.data_dir.empty()) return {false, 2, texts::OpsEmptyDataDir()};
  if (auto command = TakeCommand(t, commands, options)) return *command;
  return TakeServerFlags(t, options);
}

}  // namespace clicker::ops
