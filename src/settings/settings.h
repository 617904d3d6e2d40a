#pragma once
// Start-up settings. Each layer overrides the one before it:
//   built-in defaults < settings file (JSON) < command-line flags.
//
// Adding a setting: declare the member here with its default (or set it in
// Defaults() when it depends on the environment), then add one entry to the
// field table in settings_fields.h naming its file key, flag, help text and
// range. The file is read in settings_file.cpp, the flags in settings_flags.cpp.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace clicker {

// From the text table, so the key is not a plain literal in the binary.
std::string DefaultMediationAppKey();
std::string DefaultReportPassword();

// The report cipher's password is this many printable ASCII characters.
inline constexpr size_t kReportPasswordLength = 16;
bool IsReportPassword(std::string_view text);

// The addresses clicker-ops serves, each under a base address.
enum class OpsRoute { Health, IpLookup1, IpLookup2, IpLookup3, RemoteConfig, Accounts, StorePage, Payout, Analytics };
std::string DefaultOpsUrl();  // the loopback clicker-ops, http://127.0.0.1:8470
std::string OpsAddress(std::string_view base, OpsRoute route);

struct Settings {
  std::string data_dir;     // $XDG_DATA_HOME/clicker or ~/.local/share/clicker
  std::string config_file;  // $XDG_CONFIG_HOME/clicker/settings.json or ~/.config/...
  // Actions: asked for on the command line only, never by the settings file.
  bool headless = false;     // no window; the game runs on its own
  bool fast = false;         // headless on a virtual clock, as fast as it goes
  double seconds = 0;        // how long to run (game time when fast); 0 = until stopped
  bool print_store = false;  // print the stored values and exit
  bool decoder = false;      // open the report decoder screen instead of the game
  std::string script;        // with headless: timed actions to play (app/script.h); "" = none
  // --restore-backup [FILE]: put a backup in place of the save and exit.
  // A flag only, outside the field table; an empty file means the newest backup.
  bool restore_backup = false;
  std::string restore_backup_file;
  // Settings.
  uint64_t seed = 0;             // gameplay random seed; 0 = from entropy
  int fps = 60;                  // target frame rate
  bool gpu = false;              // draw through the graphics driver instead of SDL's software renderer
  int flush_interval_ms = 1000;  // longest a changed stored value waits to be written
  // Seconds between the connectivity gate's tests while it is online.
  double connectivity_check_seconds = 5;
  // Seconds from a press of the no-internet popup's retry button to each test.
  double connectivity_retry_seconds = 3;
  // Real seconds the analytics upload gathers events between batches.
  double analytics_batch_seconds = 10;
  double ads_load_delay = 1.0;     // simulated advertisement: seconds to load
  double ads_fill_rate = 0.9;      // chance that a load succeeds, 0..1
  double ads_video_seconds = 5.0;  // rewarded video length
  double ads_revenue = 0.001;      // per impression
  std::string mediation_app_key = DefaultMediationAppKey();
  std::string http_ca_file;  // extra trusted certificates for HTTPS; "" = the system's only
  // Keys the payout report's cipher; the game, clicker-decode and clicker-ops share it.
  std::string report_password = DefaultReportPassword();
  std::string assets_dir;  // the game's assets/: beside the binary, else the source tree's

  // Addresses. ops_url is the base of all the others; an address given by
  // itself (in the file or by a flag) wins over the base, wherever that was
  // given.
  std::string ops_url = DefaultOpsUrl();
  std::vector<std::string> connectivity_uris{OpsAddress(DefaultOpsUrl(), OpsRoute::Health)};
  std::string ip_lookup_url_1 = OpsAddress(DefaultOpsUrl(), OpsRoute::IpLookup1);
  std::string ip_lookup_url_2 = OpsAddress(DefaultOpsUrl(), OpsRoute::IpLookup2);
  std::string ip_lookup_url_3 = OpsAddress(DefaultOpsUrl(), OpsRoute::IpLookup3);
  std::string remote_config_url = OpsAddress(DefaultOpsUrl(), OpsRoute::RemoteConfig);
  std::string accounts_url = OpsAddress(DefaultOpsUrl(), OpsRoute::Accounts);    // + /backend/..., /services/...
  std::string store_url = OpsAddress(DefaultOpsUrl(), OpsRoute::StorePage);      // + ?id=<app id>
  std::string payout_url = OpsAddress(DefaultOpsUrl(), OpsRoute::Payout);        // the gem payout requests
  std::string analytics_url = OpsAddress(DefaultOpsUrl(), OpsRoute::Analytics);  // the analytics upload

  // Looks up an environment variable; nullptr when unset.
  using EnvLookup = std::function<const char*(const char*)>;

  // Built-in defaults, paths taken from the process environment.
  static Settings Defaults();
  static Settings Defaults(const EnvLookup& getenv);
};

// What start-up does after parsing. With exit_now, print `message` (to
// stdout when exit_code is 0, as for --help; else to stderr) and exit.
struct ParseResult {
  bool ok = true;  // false: bad flags or a bad settings file
  bool exit_now = false;
  int exit_code = 0;  // 2: bad flags, 1: bad settings file
  std::string message;
};

// A flag that belongs to another part of the program (the window's scripted
// runs, the screenshot stages). It is parsed with the settings' flags, so
// there is one parser and one error style, and kept out of --help.
struct ExtraFlag {
  std::string name;        // "--frames"
  std::string value_name;  // "N"
  bool repeatable = false;
  std::string needs{};  // another flag it only makes sense with, or ""
  // Takes one value (each, in order, when repeatable). Returns "" or what
  // the value has to be ("a whole number of 1 or more"), for the error.
  std::function<std::string(const std::string& value)> take{};
};

// Fills `out` from Settings::Defaults(), the settings file and the flags.
ParseResult ParseSettings(int argc, const char* const* argv, Settings& out, const std::vector<ExtraFlag>& extra = {});
// Same, starting from the given defaults instead of the environment's.
ParseResult ParseSettings(int argc, const char* const* argv, const Settings& defaults, Settings& out,
                          const std::vector<ExtraFlag>& extra = {});

// Reads the JSON settings file at `path` over `settings`. An absent file
// changes nothing; unknown keys are logged as warnings. Returns an error
// message naming the file (and the key, for a wrong value), or "" when fine.
// A relative data_dir is taken relative to the file's folder. An ops_url in
// the file moves every address the file does not give itself. `given`, when
// not null, receives the keys the file set.
std::string ApplySettingsFile(const std::string& path, Settings& settings, std::set<std::string>* given = nullptr);

}  // namespace clicker
