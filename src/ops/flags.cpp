/*
 * Turns the environment and the command line into OpsOptions and a FlagsResult that tells the
 * caller how to go on. DefaultOptions supplies the folders found through the environment, and
 * ParseOpsFlags shows the values already in the options as defaults, lets CLI11 overwrite them,
 * and then checks what CLI11 could not. A refused command line comes back as false, exit code 2
 * and a message, a call for help as false, 0 and the help text. A named subcommand returns early
 * with its own field of the result filled in, so the checks of the server's own flags at the end
 * run only when none was named.
 */
#include "ops/flags.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <tuple>

#include "ops/http/caller.h"
#include "ops/password_file.h"
#include "ops/storage/postgres.h"
#include "settings/settings.h"
#include "text/texts.h"

namespace clicker::ops {
namespace {

// With HOME=/home/u and the variable unset, empty or relative, "under_home" of .config gives
// /home/u/.config. When HOME is unset or empty too, the path starts at the current folder.
std::filesystem::path XdgDir(const EnvLookup& getenv, const char* variable, const char* under_home) {
  const char* value = getenv(variable);
  // The XDG rule: only an absolute path counts.
  if (value && value[0] == '/') return value;
  const char* home = getenv("HOME");
  // The null test has to come first, as a path cannot be built from a null pointer.
  return std::filesystem::path(home && home[0] ? home : ".") / under_home;
}

}  // namespace

// Sets the two paths alone; the other fields keep the defaults OpsOptions gives them.
OpsOptions DefaultOptions(const EnvLookup& getenv) {
  OpsOptions options;
  options.data_dir = XdgDir(getenv, "XDG_DATA_HOME", ".local/share") / texts::OpsProgramName();
  options.config_file = XdgDir(getenv, "XDG_CONFIG_HOME", ".config") / texts::OpsProgramName() / texts::OpsConfigFile();
  return options;
}

bool ParseListen(std::string_view text, std::string& host, int& port) {
  // The last colon, because an IPv6 host has colons of its own. For "[::1]" with no port this cuts
  // inside the brackets and leaves "[:" as the host, which the bracket test then refuses.
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view host_part = text.substr(0, colon);
  std::string_view port_part = text.substr(colon + 1);
  if (host_part.front() == '[') {
    // Fewer than three characters means nothing stands between the brackets, as in "[]:80".
    if (host_part.size() < 3 || host_part.back() != ']') return false;
    host_part = host_part.substr(1, host_part.size() - 2);
  } else if (host_part.find(':') != std::string_view::npos) {
    return false;  // an IPv6 host needs its brackets
  }
  int value = -1;
  auto [end, ec] = std::from_chars(port_part.data(), port_part.data() + port_part.size(), value);
  // from_chars stops at the first character that is no digit, so "80x" is caught by the end not
  // being reached. It does accept a minus sign, hence the test for a negative value, and a number
  // too large for int comes back as an error in ec.
  if (ec != std::errc() || end != port_part.data() + port_part.size() || port_part.empty() || value < 0 ||
      value > 65535) {
    return false;
  }
  host = std::string(host_part);
  port = value;
  return true;
}

// The options go in as defaults and come out as the result. CLI11 writes straight into the fields
// bound to it while parsing, so after a refusal they may already be partly changed.
FlagsResult ParseOpsFlags(int argc, const char* const* argv, OpsOptions& options) {
  CLI::App app{texts::OpsDescription(), texts::OpsProgramName()};
  // Values that need converting or checking after the parse are bound to local texts, not to the
  // options. CLI11 keeps references to these locals, so they must live until app.parse has
  // returned.
  std::string listen = texts::OpsListenText(options.host, options.port);
  std::string data_dir = options.data_dir.string();
  std::string config = options.config_file.string();
  app.add_option("--listen", listen, texts::OpsHelpListen())->type_name("HOST:PORT")->capture_default_str();
  app.add_option("--data-dir", data_dir, texts::OpsHelpDataDir())->type_name("DIR")->capture_default_str();
  app.add_option("--config", config, texts::OpsHelpConfig())->type_name("FILE")->capture_default_str();
  app.add_option("--database", options.database, texts::OpsHelpDatabase())->type_name("URL");
  app.add_flag("--load-config-file", options.load_config_file, texts::OpsHelpLoadConfigFile());
  app.add_option("--local-country", options.local_country, texts::OpsHelpLocalCountry())->type_name("NAME");
  app.add_option("--threads", options.threads, texts::OpsHelpThreads())->type_name("N")->check(CLI::Range(0, 4096));
  struct LimitFlag {
    const char* name;
    const std::string& help;
    RateLimit& limit;
    std::string text;
  };
  // Each entry ties a flag to its field in the options through a reference, so the loop after the
  // parse can store the limit without naming the field again.
  LimitFlag limits[] = {
      {"--limit-account-create", texts::OpsHelpLimitCreate(), options.account_create_limit, {}},
      {"--limit-sign-in", texts::OpsHelpLimitSignIn(), options.sign_in_limit, {}},
      {"--limit-console-sign-in", texts::OpsHelpLimitConsole(), options.console_sign_in_limit, {}},
  };
  // By reference, since CLI11 writes into this very text later. The text is filled in before
  // add_option because capture_default_str records the value it has at that moment.
  for (LimitFlag& flag : limits) {
    flag.text = RateLimitText(flag.limit);
    app.add_option(flag.name, flag.text, flag.help)->type_name(texts::OpsLimitTypeName())->capture_default_str();
  }
  app.add_option("--limit-addresses", options.limit_addresses, texts::OpsHelpLimitAddresses())
      ->type_name("N")
      ->check(CLI::Range(std::size_t{1}, std::size_t{100'000'000}))
      ->capture_default_str();
  // Connections, deadlines, listeners and proxies.
  std::string console_listen = texts::OpsListenText(options.console_host, options.console_port);
  app.add_option("--console-listen", console_listen, texts::OpsHelpConsoleListen())
      ->type_name("HOST:PORT")
      ->capture_default_str();
  auto seconds = [](std::chrono::milliseconds ms) { return static_cast<double>(ms.count()) / 1000.0; };
  double header_timeout = seconds(options.header_timeout), body_timeout = seconds(options.body_timeout),
         idle_timeout = seconds(options.idle_timeout);
  // The tuples hold pointers because the loop variables are copies that end with each round, while
  // CLI11 needs the outer doubles at parse time.
  for (auto [flag, value, help] : {std::tuple{"--header-timeout", &header_timeout, &texts::OpsHelpHeaderTimeout()},
                                   std::tuple{"--body-timeout", &body_timeout, &texts::OpsHelpBodyTimeout()},
                                   std::tuple{"--idle-timeout", &idle_timeout, &texts::OpsHelpIdleTimeout()}}) {
    // The lower bound of 0.01 s becomes 10 ms in the conversion below, so a timeout given here
    // never turns into zero.
    app.add_option(flag, *value, *help)->type_name("S")->check(CLI::Range(0.01, 3600.0))->capture_default_str();
  }
  app.add_option("--max-connections-per-address", options.max_connections_per_address,
                 texts::OpsHelpMaxConnectionsPerAddress())
      ->type_name("N")
      ->check(CLI::Range(1, 1'000'000))
      ->capture_default_str();
  // Each use takes one range and repeated uses are gathered, so giving the flag twice yields two
  // entries.
  app.add_option("--trusted-proxy", options.trusted_proxies, texts::OpsHelpTrustedProxy())
      ->type_name("CIDR")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--flag-revenue-ratio", options.flag_rules.revenue_ratio, texts::OpsHelpFlagRevenueRatio())
      ->type_name("R")
      ->check(CLI::Range(0.0, 1000.0))
      ->capture_default_str();
  app.add_option("--flag-requests-per-day", options.flag_rules.requests_per_day, texts::OpsHelpFlagRequestsPerDay())
      ->type_name("N")
      ->check(CLI::Range(int64_t{1}, int64_t{1'000'000}))
      ->capture_default_str();
  std::string password = DefaultReportPassword();
  // Given in a file, the password stays off the command line that `ps` shows.
  std::string password_file;
  // The option pointers are kept for their count after the parse: the password already holds a
  // default, so its value cannot tell whether the flag was given.
  CLI::Option* password_flag =
      app.add_option("--report-password", password, texts::OpsHelpReportPassword())->type_name("P");
  CLI::Option* password_file_flag =
      app.add_option("--report-password-file", password_file, texts::OpsHelpReportPasswordFile())->type_name("FILE");
  // The operator's reading of the stored requests; its flags may also come
  // after its name.
  CLI::App* payouts = app.add_subcommand("payouts", texts::OpsHelpPayouts());
  int64_t decode = 0;
  // Bound to the same local as the main flag, so the folder may be given before or after the
  // subcommand's name. The other subcommands share it in the same way.
  payouts->add_option("--data-dir", data_dir, texts::OpsHelpPayoutsDataDir())->type_name("DIR");
  payouts->add_option("--database", options.database, texts::OpsHelpPayoutsDatabase())->type_name("URL");
  CLI::Option* payouts_password_flag =
      payouts->add_option("--report-password", password, texts::OpsHelpReportPassword())->type_name("P");
  CLI::Option* payouts_password_file_flag =
      payouts->add_option("--report-password-file", password_file, texts::OpsHelpReportPasswordFile())
          ->type_name("FILE");
  CLI::Option* decode_flag =
      payouts->add_option("--decode", decode, texts::OpsHelpDecode())->type_name("ID")->check(CLI::PositiveNumber);
  CLI::App* backup = app.add_subcommand("backup", texts::OpsHelpBackup());
  std::string backup_file;
  int backup_keep = 0;
  backup->add_option("--data-dir", data_dir, texts::OpsHelpPayoutsDataDir())->type_name("DIR");
  CLI::Option* keep_flag = backup->add_option("--keep", backup_keep, texts::OpsHelpBackupKeep())
                               ->type_name("N")
                               ->check(CLI::Range(1, 100000));
  backup->add_option("FILE", backup_file, texts::OpsHelpBackupFile())->type_name("FILE")->required();
  CLI::App* add_operator = app.add_subcommand("add-operator", texts::OpsHelpAddOperator());
  // Shared by add-operator and the three actions below, which cannot clash because at most one
  // subcommand is accepted. The role stays empty when --role is left out.
  std::string operator_name, operator_role;
  add_operator->add_option("--data-dir", data_dir, texts::OpsHelpDataDir())->type_name("DIR");
  add_operator->add_option("NAME", operator_name, texts::OpsHelpOperatorName())->type_name("NAME")->required();
  add_operator->add_option("--role", operator_role, texts::OpsHelpOperatorRole())->type_name("ROLE");
  add_operator->add_option("--database", options.database, texts::OpsHelpDatabase())->type_name("URL");
  CLI::App* list_operators = app.add_subcommand("operators", texts::OpsHelpOperators());
  list_operators->add_option("--data-dir", data_dir, texts::OpsHelpDataDir())->type_name("DIR");
  list_operators->add_option("--database", options.database, texts::OpsHelpDatabase())->type_name("URL");
  using OperatorKind = OperatorCommand::Kind;
  // Pairs each kind with its subcommand, so the same list declares their flags here and finds the
  // one that was used after the parse.
  const std::pair<OperatorKind, CLI::App*> operator_actions[] = {
      {OperatorKind::kDisable, app.add_subcommand("disable-operator", texts::OpsHelpDisableOperator())},
      {OperatorKind::kEnable, app.add_subcommand("enable-operator", texts::OpsHelpEnableOperator())},
      {OperatorKind::kRemove, app.add_subcommand("remove-operator", texts::OpsHelpRemoveOperator())}};
  for (const auto& [kind, command] : operator_actions) {
    command->add_option("--data-dir", data_dir, texts::OpsHelpDataDir())->type_name("DIR");
    command->add_option("NAME", operator_name, texts::OpsHelpOperatorName())->type_name("NAME")->required();
    command->add_option("--database", options.database, texts::OpsHelpDatabase())->type_name("URL");
  }
  CLI::App* migrate = app.add_subcommand("migrate", texts::OpsHelpMigrate());
  migrate->add_option("--database", options.database, texts::OpsHelpDatabase())->type_name("URL");
  CLI::App* import_command = app.add_subcommand("import", texts::OpsHelpImport());
  import_command->add_option("--data-dir", data_dir, texts::OpsHelpImportDataDir())->type_name("DIR");
  import_command->add_option("--database", options.database, texts::OpsHelpDatabase())->type_name("URL");
  // None means the server itself is to run, and two are an error. The parsed() tests below rely on
  // this and may come in any order.
  app.require_subcommand(0, 1);
  // CallForHelp derives from ParseError, so it must be caught first, or asking for help would end
  // with exit code 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return {false, 0, app.help()};  // the subcommand's, when one is named
  } catch (const CLI::ParseError& e) {
    return {false, 2, texts::OpsBadFlags(e.what())};
  }
  // Counts the flag in both places, so a password before the name "payouts" and a password file
  // after it are still seen as a conflict.
  const bool password_given = password_flag->count() + payouts_password_flag->count() > 0;
  const bool password_file_given = password_file_flag->count() + payouts_password_file_flag->count() > 0;
  if (password_given && password_file_given) return {false, 2, texts::OpsPasswordFlagsBoth()};
  if (password_file_given) {
    PasswordFileRead read = ReadReportPasswordFile(password_file);
    if (!read.error.empty()) return {false, 2, read.error};
    password = std::move(read.password);
  }
  // Runs for the default, the flag and the file alike, and before the subcommands branch off, so
  // it holds for each of them.
  if (!IsReportPassword(password)) {
    return {false, 2, texts::OpsBadReportPassword(static_cast<int64_t>(kReportPasswordLength))};
  }
  options.report_password = password;
  // Has to come before the calls of absolute() below, which need a path to work on.
  if (data_dir.empty()) return {false, 2, texts::OpsEmptyDataDir()};
  if (!options.database.empty() && !IsPostgresUrl(options.database)) return {false, 2, texts::OpsBadDatabase()};
  if (migrate->parsed()) {
    if (options.database.empty()) return {false, 2, texts::OpsMigrateNeedsDatabase()};
    FlagsResult result;
    result.migrate = options.database;
    return result;
  }
  if (import_command->parsed()) {
    if (options.database.empty()) return {false, 2, texts::OpsImportNeedsDatabase()};
    // Made absolute now, so a later change of the current folder does not move it.
    options.data_dir = std::filesystem::absolute(data_dir);
    FlagsResult result;
    result.import_into = options.database;
    return result;
  }
  if (payouts->parsed()) {
    FlagsResult result;
    // The folder travels in the command itself here; options.data_dir is left as it came in.
    result.payouts = PayoutsCommand{std::filesystem::absolute(data_dir), password, std::nullopt, options.database};
    if (decode_flag->count() > 0) result.payouts->decode = decode;
    return result;
  }
  std::optional<OperatorCommand> operator_command;
  if (add_operator->parsed()) operator_command = OperatorCommand{OperatorKind::kAdd, operator_name, operator_role};
  if (list_operators->parsed()) operator_command = OperatorCommand{OperatorKind::kList, "", ""};
  for (const auto& [kind, command] : operator_actions) {
    if (command->parsed()) operator_command = OperatorCommand{kind, operator_name, ""};
  }
  // Both need just the data folder from here, as the database is already in the options through
  // its binding. For a backup the operators field stays empty.
  if (backup->parsed() || operator_command) {
    options.data_dir = std::filesystem::absolute(data_dir);
    FlagsResult result;
    if (backup->parsed()) {
      result.backup = BackupCommand{std::filesystem::absolute(backup_file), std::nullopt};
      if (keep_flag->count() > 0) result.backup->keep = backup_keep;
    }
    result.operators = operator_command;
    return result;
  }
  if (!ParseListen(listen, options.host, options.port)) return {false, 2, texts::OpsBadListen(listen)};
  for (LimitFlag& flag : limits) {
    std::optional<RateLimit> limit = ParseRateLimit(flag.text);
    if (!limit) {
      return {false, 2,
              texts::OpsBadLimit(flag.name, kMaxLimitBurst, static_cast<int64_t>(kMaxLimitPerSecond), flag.text)};
    }
    flag.limit = *limit;
  }
  if (!ParseListen(console_listen, options.console_host, options.console_port)) {
    return {false, 2, texts::OpsBadConsoleListen(console_listen)};
  }
  for (const std::string& range : options.trusted_proxies) {
    // The range is added to a throwaway set just to see whether it parses; the options keep the
    // text.
    if (!http::AddressRanges().Add(range)) return {false, 2, texts::OpsBadTrustedProxy(range)};
  }
  // Adding 0.5 rounds to the nearest millisecond where the cast alone would cut off: 0.0126 s is
  // 12.6, becomes 13.1 and ends as 13, not 12.
  auto milliseconds = [](double s) { return std::chrono::milliseconds(static_cast<int64_t>(s * 1000.0 + 0.5)); };
  options.header_timeout = milliseconds(header_timeout);
  options.body_timeout = milliseconds(body_timeout);
  options.idle_timeout = milliseconds(idle_timeout);
  if (!IsKnownCountry(options.local_country)) {
    return {false, 2, texts::OpsUnknownLocalCountry(options.local_country)};
  }
  options.data_dir = std::filesystem::absolute(data_dir);
  // An empty --config is kept as an empty path and not resolved against the current folder.
  options.config_file = config.empty() ? std::filesystem::path() : std::filesystem::absolute(config);
  return {};
}

}  // namespace clicker::ops
