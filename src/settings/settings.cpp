#include "settings/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/url.h"
#include "protocol/routes.h"
#include "settings/settings_fields.h"
#include "text/texts.h"

namespace clicker {

std::string DefaultMediationAppKey() { return texts::MediationDefaultAppKey(); }
std::string DefaultReportPassword() { return texts::ReportDefaultPassword(); }

bool IsReportPassword(std::string_view text) {
  if (text.size() != kReportPasswordLength) return false;
  for (char c : text)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

std::string DefaultOpsUrl() { return texts::AddressOpsDefault(); }

std::string OpsAddress(std::string_view base, OpsRoute route) {
  switch (route) {
    case OpsRoute::Health: return JoinUrl(base, protocol::kHealthPath);
    case OpsRoute::IpLookup1: return JoinUrl(base, protocol::IpPath(protocol::IpShape::kCountryName));
    case OpsRoute::IpLookup2: return JoinUrl(base, protocol::IpPath(protocol::IpShape::kQuery));
    case OpsRoute::IpLookup3: return JoinUrl(base, protocol::IpPath(protocol::IpShape::kCountry));
    case OpsRoute::RemoteConfig: return JoinUrl(base, protocol::kConfigPath);
    case OpsRoute::Accounts: return JoinUrl(base, protocol::kAccountsPath);
    case OpsRoute::Payout: return JoinUrl(base, protocol::kPayoutPath);
    case OpsRoute::Analytics: return JoinUrl(base, protocol::kAnalyticsPath);
    case OpsRoute::StorePage: break;
  }
  return JoinUrl(base, protocol::kStorePagePath);
}

namespace {

const char* RealGetenv(const char* name) { return std::getenv(name); }

std::string Home(const Settings::EnvLookup& getenv) {
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  // No HOME (a service, an odd shell): ask the user database.
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return ".";
}

// An XDG base folder: the variable when it holds an absolute path (the XDG
// rules say to ignore relative ones), else the fallback under home.
std::filesystem::path XdgDir(const Settings::EnvLookup& getenv, const char* variable, const char* under_home) {
  const char* value = getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  return std::filesystem::path(Home(getenv)) / under_home;
}

std::string DefaultAssetsDir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return CLICKER_SOURCE_ASSETS_DIR;
  return settings_detail::AssetsDirFor(exe.parent_path().string(), CLICKER_INSTALLED_ASSETS_DIR, CLICKER_BUILD_TREE,
                                       CLICKER_SOURCE_ASSETS_DIR);
}

}  // namespace

Settings Settings::Defaults() { return Defaults(RealGetenv); }

Settings Settings::Defaults(const EnvLookup& getenv) {
  Settings s;
  s.data_dir = (XdgDir(getenv, "XDG_DATA_HOME", ".local/share") / "clicker").string();
  s.config_file = (XdgDir(getenv, "XDG_CONFIG_HOME", ".config") / "clicker" / "settings.json").string();
  s.assets_dir = DefaultAssetsDir();
  return s;
}

namespace settings_detail {

// The assets of an installed game (<prefix>/share/clicker, found from
// <prefix>/games), else a folder beside the binary, else the source tree's
// for a binary run inside its build folder. An installed game never falls
// back to the build tree, which may be gone or belong to another version.
std::string AssetsDirFor(const std::string& exe_dir, const std::string& installed, const std::string& build_tree,
                         const std::string& source_assets) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path dir = exe_dir;
  const fs::path installed_dir = (dir / installed).lexically_normal();
  if (fs::is_directory(installed_dir, ec)) return installed_dir.string();
  const fs::path beside = dir / texts::AssetsFolderName();
  if (fs::is_directory(beside, ec)) return beside.string();
  const fs::path from_build = dir.lexically_relative(build_tree);
  const bool in_build = !from_build.empty() && *from_build.begin() != "..";
  return in_build ? source_assets : installed_dir.string();
}

void DeriveAddresses(Settings& settings, const std::set<std::string>& given) {
  ForEachField([&](const auto& field) {
    using T = std::remove_cvref_t<decltype(settings.*(field.member))>;
    if (!field.route || given.count(field.key) > 0) return;
    if constexpr (std::is_same_v<T, TextList>) {
      settings.*(field.member) = TextList{OpsAddress(settings.ops_url, *field.route)};
    } else if constexpr (std::is_same_v<T, std::string>) {
      settings.*(field.member) = OpsAddress(settings.ops_url, *field.route);
    }
  });
}

std::optional<std::string> ResolvePath(const std::string& value, const std::filesystem::path& base) {
  namespace fs = std::filesystem;
  if (value.empty()) return std::nullopt;
  if (value[0] == '~') {
    // Only the user's own home: "~name" would need the user database for
    // someone else's folder, which a game has no business writing to.
    if (value.size() > 1 && value[1] != '/') return std::nullopt;
    return fs::path(Home(RealGetenv) + value.substr(1)).lexically_normal().string();
  }
  if (value[0] == '/') return value;
  return (base / value).lexically_normal().string();
}

}  // namespace settings_detail
}  // namespace clicker
