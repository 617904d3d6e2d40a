#pragma once
// The table of settings shared by the settings file reader and the flag
// parser, with the checks both apply, so a value is judged the same way
// wherever it comes from. Internal to settings_*.cpp.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/url.h"
#include "settings/settings.h"
#include "text/texts.h"

namespace clicker::settings_detail {

// The inclusive range of a number; with above_min, min itself is out.
template <typename T>
struct Range {
  T min;
  T max;
  bool above_min = false;
};

enum class TextRule {
  Any,
  NonEmpty,
  // A path, not empty; "~" and "~/..." are expanded and a relative one is
  // taken from a base folder, so it never depends on the current folder later.
  Path,
  // The report cipher's password (IsReportPassword).
  ReportPassword,
  // An address: http://, https:// or file://, no spaces (every item of a list).
  Url,
};

// A list of texts: a JSON array of strings in the file, comma-separated
// after a flag ("" is the empty list).
using TextList = std::vector<std::string>;

template <typename T>
struct Field {
  T Settings::*member;
  const char* key;         // in the settings file; nullptr: not there at all
  const char* flag;        // nullptr: settings file only
  const char* value_name;  // shown in --help after the flag
  const char* help;
  // Asked for on the command line only; the file naming it is an error.
  bool action = false;
  std::optional<Range<T>> range = std::nullopt;  // numbers
  TextRule rule = TextRule::Any;                 // strings
  // An address under ops_url: set from it when ops_url is given and the
  // address itself is not.
  std::optional<OpsRoute> route = std::nullopt;
};

// Every setting, once. Order here is the order in --help.
template <typename Visit>
void ForEachField(Visit&& visit) {
  visit(Field<std::string>{.member = &Settings::config_file,
                           .key = nullptr,
                           .flag = "--config",
                           .value_name = "FILE",
                           .help = texts::SettingsHelpConfig().c_str(),
                           .rule = TextRule::Path});
  visit(Field<std::string>{.member = &Settings::data_dir,
                           .key = "data_dir",
                           .flag = "--data-dir",
                           .value_name = "DIR",
                           .help = texts::SettingsHelpDataDir().c_str(),
                           .rule = TextRule::Path});
  visit(Field<bool>{.member = &Settings::headless,
                    .key = "headless",
                    .flag = "--headless",
                    .value_name = nullptr,
                    .help = texts::SettingsHelpHeadless().c_str(),
                    .action = true});
  visit(Field<bool>{.member = &Settings::fast,
                    .key = "fast",
                    .flag = "--fast",
                    .value_name = nullptr,
                    .help = texts::SettingsHelpFast().c_str(),
                    .action = true});
  // A year: far past any run that means to stop, well inside the clock's microseconds.
  visit(Field<double>{.member = &Settings::seconds,
                      .key = "seconds",
                      .flag = "--seconds",
                      .value_name = "S",
                      .help = texts::SettingsHelpSeconds().c_str(),
                      .action = true,
                      .range = Range<double>{0, 365 * 24 * 3600.0}});
  visit(Field<std::string>{.member = &Settings::script,
                           .key = "script",
                           .flag = "--script",
                           .value_name = "FILE",
                           .help = texts::SettingsHelpScript().c_str(),
                           .action = true,
                           .rule = TextRule::Path});
  visit(Field<bool>{.member = &Settings::print_store,
                    .key = "print_store",
                    .flag = "--print-store",
                    .value_name = nullptr,
                    .help = texts::SettingsHelpPrintStore().c_str(),
                    .action = true});
  visit(Field<bool>{.member = &Settings::decoder,
                    .key = "decoder",
                    .flag = "--decoder",
                    .value_name = nullptr,
                    .help = texts::SettingsHelpDecoder().c_str(),
                    .action = true});
  visit(Field<uint64_t>{.member = &Settings::seed,
                        .key = "seed",
                        .flag = "--seed",
                        .value_name = "N",
                        .help = texts::SettingsHelpSeed().c_str()});
  // Above 240 the loop would hardly sleep; a frame rate is never below one.
  visit(Field<int>{.member = &Settings::fps,
                   .key = "fps",
                   .flag = nullptr,
                   .value_name = nullptr,
                   .help = nullptr,
                   .range = Range<int>{1, 240}});
  visit(Field<bool>{.member = &Settings::gpu,
                    .key = "gpu",
                    .flag = "--gpu",
                    .value_name = nullptr,
                    .help = texts::SettingsHelpGpu().c_str()});
  // 0 writes every frame; a minute is as much progress as a crash should cost.
  visit(Field<int>{.member = &Settings::flush_interval_ms,
                   .key = "flush_interval_ms",
                   .flag = nullptr,
                   .value_name = nullptr,
                   .help = nullptr,
                   .range = Range<int>{0, 60'000}});
  // Shorter only for tests that watch an outage come and go; an hour at most.
  visit(Field<double>{.member = &Settings::connectivity_check_seconds,
                      .key = "connectivity_check_seconds",
                      .flag = nullptr,
                      .value_name = nullptr,
                      .help = nullptr,
                      .range = Range<double>{.min = 0, .max = 3600, .above_min = true}});
  // Shorter only for tests that press the retry button; an hour at most.
  visit(Field<double>{.member = &Settings::connectivity_retry_seconds,
                      .key = "connectivity_retry_seconds",
                      .flag = nullptr,
                      .value_name = nullptr,
                      .help = nullptr,
                      .range = Range<double>{.min = 0, .max = 3600, .above_min = true}});
  // Shorter only for tests that watch an outage end; a batch an hour at most.
  visit(Field<double>{.member = &Settings::analytics_batch_seconds,
                      .key = "analytics_batch_seconds",
                      .flag = nullptr,
                      .value_name = nullptr,
                      .help = nullptr,
                      .range = Range<double>{.min = 0, .max = 3600, .above_min = true}});
  visit(Field<double>{.member = &Settings::ads_load_delay,
                      .key = "ads_load_delay",
                      .flag = "--ads-load-delay",
                      .value_name = "S",
                      .help = texts::SettingsHelpAdsLoadDelay().c_str(),
                      .range = Range<double>{0, 3600}});
  visit(Field<double>{.member = &Settings::ads_fill_rate,
                      .key = "ads_fill_rate",
                      .flag = "--ads-fill-rate",
                      .value_name = "P",
                      .help = texts::SettingsHelpAdsFillRate().c_str(),
                      .range = Range<double>{0, 1}});
  visit(Field<double>{.member = &Settings::ads_video_seconds,
                      .key = "ads_video_seconds",
                      .flag = "--ads-video-seconds",
                      .value_name = "S",
                      .help = texts::SettingsHelpAdsVideoSeconds().c_str(),
                      .range = Range<double>{.min = 0, .max = 600, .above_min = true}});
  visit(Field<double>{.member = &Settings::ads_revenue,
                      .key = "ads_revenue",
                      .flag = "--ads-revenue",
                      .value_name = "R",
                      .help = texts::SettingsHelpAdsRevenue().c_str(),
                      .range = Range<double>{0, 1000}});
  visit(Field<std::string>{.member = &Settings::mediation_app_key,
                           .key = "mediation_app_key",
                           .flag = "--mediation-app-key",
                           .value_name = "KEY",
                           .help = texts::SettingsHelpMediationAppKey().c_str(),
                           .rule = TextRule::NonEmpty});
  visit(Field<std::string>{.member = &Settings::http_ca_file,
                           .key = "http_ca_file",
                           .flag = "--http-ca-file",
                           .value_name = "FILE",
                           .help = texts::SettingsHelpHttpCaFile().c_str(),
                           .rule = TextRule::Path});
  visit(Field<std::string>{.member = &Settings::report_password,
                           .key = "report_password",
                           .flag = "--report-password",
                           .value_name = "P",
                           .help = texts::SettingsHelpReportPassword().c_str(),
                           .rule = TextRule::ReportPassword});
  visit(Field<std::string>{.member = &Settings::assets_dir,
                           .key = "assets_dir",
                           .flag = "--assets-dir",
                           .value_name = "DIR",
                           .help = texts::SettingsHelpAssetsDir().c_str(),
                           .rule = TextRule::Path});
  visit(Field<std::string>{.member = &Settings::ops_url,
                           .key = "ops_url",
                           .flag = "--ops-url",
                           .value_name = "URL",
                           .help = texts::SettingsHelpOpsUrl().c_str(),
                           .rule = TextRule::Url});
  visit(Field<TextList>{.member = &Settings::connectivity_uris,
                        .key = "uris",
                        .flag = "--uris",
                        .value_name = "URL,...",
                        .help = texts::SettingsHelpUris().c_str(),
                        .rule = TextRule::Url,
                        .route = OpsRoute::Health});
  visit(Field<std::string>{.member = &Settings::ip_lookup_url_1,
                           .key = "ip_lookup_url_1",
                           .flag = "--ip-lookup-url-1",
                           .value_name = "URL",
                           .help = texts::SettingsHelpIpLookupUrl1().c_str(),
                           .rule = TextRule::Url,
                           .route = OpsRoute::IpLookup1});
  visit(Field<std::string>{.member = &Settings::ip_lookup_url_2,
                           .key = "ip_lookup_url_2",
                           .flag = "--ip-lookup-url-2",
                           .value_name = "URL",
                           .help = texts::SettingsHelpIpLookupUrl2().c_str(),
                           .rule = TextRule::Url,
                           .route = OpsRoute::IpLookup2});
  visit(Field<std::string>{.member = &Settings::ip_lookup_url_3,
                           .key = "ip_lookup_url_3",
                           .flag = "--ip-lookup-url-3",
                           .value_name = "URL",
                           .help = texts::SettingsHelpIpLookupUrl3().c_str(),
                           .rule = TextRule::Url,
                           .route = OpsRoute::IpLookup3});
  visit(Field<std::string>{.member = &Settings::remote_config_url,
                           .key = "remote_config_url",
                           .flag = "--remote-config-url",
                           .value_name = "URL",
                           .help = texts::SettingsHelpRemoteConfigUrl().c_str(),
                           .rule = TextRule::Url,
                           .route = OpsRoute::RemoteConfig});
  visit(Field<std::string>{.member = &Settings::accounts_url,
                           .key = "accounts_url",
                           .flag = "--accounts-url",
                           .value_name = "URL",
                           .help = texts::SettingsHelpAccountsUrl().c_str(),
                           .rule = TextRule::Url,
                           .route = OpsRoute::Accounts});
  visit(Field<std::string>{.member = &Settings::store_url,
                           .key = "store_url",
                           .flag = "--store-url",
                           .value_name = "URL",
                           .help = texts::SettingsHelpStoreUrl().c_str(),
                           .rule = TextRule::Url,
                           .route = OpsRoute::StorePage});
  visit(Field<std::string>{.member = &Settings::payout_url,
                           .key = "payout_url",
                           .flag = "--payout-url",
                           .value_name = "URL",
                           .help = texts::SettingsHelpPayoutUrl().c_str(),
                           .rule = TextRule::Url,
                           .route = OpsRoute::Payout});
  visit(Field<std::string>{.member = &Settings::analytics_url,
                           .key = "analytics_url",
                           .flag = "--analytics-url",
                           .value_name = "URL",
                           .help = texts::SettingsHelpAnalyticsUrl().c_str(),
                           .rule = TextRule::Url,
                           .route = OpsRoute::Analytics});
}

// Sets every address with a route from settings.ops_url, except those whose
// key is in `given`.
void DeriveAddresses(Settings& settings, const std::set<std::string>& given);

// The default assets folder of a binary in `exe_dir`: `installed` is the path
// from the install's program folder to its assets (settings.cpp says which wins).
std::string AssetsDirFor(const std::string& exe_dir, const std::string& installed, const std::string& build_tree,
                         const std::string& source_assets);

// The resolved path, or nullopt when `value` is not one (empty, "~name").
std::optional<std::string> ResolvePath(const std::string& value, const std::filesystem::path& base);

template <typename T>
std::string Shown(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, TextList>) {
    return fmt::format("{}", fmt::join(value, ","));
  } else {
    return fmt::format("{}", value);
  }
}

// What a value of the field must be, for messages: "a number from 0 to 1".
template <typename T>
std::string Expected(const Field<T>& field) {
  if constexpr (std::is_same_v<T, TextList>) {
    return texts::SettingsExpectUrlList();
  } else if constexpr (std::is_same_v<T, std::string>) {
    switch (field.rule) {
      case TextRule::Any: return texts::SettingsExpectText();
      case TextRule::NonEmpty: return texts::SettingsExpectNonEmptyText();
      case TextRule::Path: return texts::SettingsExpectPath();
      case TextRule::ReportPassword: return texts::SettingsExpectReportPassword(kReportPasswordLength);
      case TextRule::Url: return texts::SettingsExpectUrl();
    }
    return {};
  } else if constexpr (std::is_same_v<T, bool>) {
    return texts::SettingsExpectBool();
  } else {
    static_assert(std::is_same_v<T, double> || std::is_same_v<T, int> || std::is_same_v<T, uint64_t>);
    const std::string& kind = std::is_same_v<T, double> ? texts::SettingsExpectNumber()
                              : std::is_same_v<T, int>  ? texts::SettingsExpectInt()
                                                        : texts::SettingsExpectUnsigned();
    if (!field.range) return kind;
    const Range<T>& r = *field.range;
    return r.above_min ? texts::SettingsRangeAboveUpTo(kind, Shown(r.min), Shown(r.max))
                       : texts::SettingsRangeFromTo(kind, Shown(r.min), Shown(r.max));
  }
}

// Whether `value` is acceptable for the field; paths come back resolved
// against `base`. A NaN is never in range.
template <typename T>
bool Accept(const Field<T>& field, T& value, const std::filesystem::path& base) {
  if constexpr (std::is_same_v<T, TextList>) {
    for (const std::string& item : value)
      if (!IsAcceptedUrl(item)) return false;
    return true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (field.rule == TextRule::NonEmpty) return !value.empty();
    if (field.rule == TextRule::ReportPassword) return IsReportPassword(value);
    if (field.rule == TextRule::Url) return IsAcceptedUrl(value);
    if (field.rule == TextRule::Path) {
      std::optional<std::string> path = ResolvePath(value, base);
      if (!path) return false;
      value = std::move(*path);
    }
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    return true;
  } else {
    if (!field.range) return true;
    const Range<T>& r = *field.range;
    const bool above = r.above_min ? value > r.min : value >= r.min;
    return above && value <= r.max;
  }
}

}  // namespace clicker::settings_detail
