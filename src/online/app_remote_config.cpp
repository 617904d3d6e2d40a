/*
 * Keeps promo codes, country pricing and the newest version number in step with the remote
 * configuration. FakeStart shows the local version, derives its build number, subscribes to
 * FetchCompleted and starts the repeating CheckVersion; each completed fetch then runs
 * ApplyRemoteConfig. If the local version gives no number, neither the subscription nor the
 * polling begins. OnDestroy undoes both.
 */
#include "online/app_remote_config.h"

#include <charconv>

#include "base/app_info.h"
#include "base/log.h"
#include "engine/game_services_provider.h"
#include "engine/single_instance.h"
#include "engine/ui/text.h"
#include "net/json_record.h"
#include "protocol/config_record.h"
#include "services/store_page.h"
#include "text/texts.h"
#include "ui/localized_texts.h"

namespace clicker {

// A wrong type in one field fails the whole list, not just this entry, because ReadJsonList is all
// or nothing.
void ReadFields(JsonFields& read, RemoteCode& r) {
  read(protocol::config::kName, r.Name);
  read(protocol::config::kReward, r.Reward);
  read(protocol::config::kType, r.Type);
  read(protocol::config::kAds, r.Ads);
}

// Min, Max and NeedWatch must be whole numbers, so 5.0 is refused, while ToUSD takes 5 as well as
// 0.5.
void ReadFields(JsonFields& read, RemoteCountry& r) {
  read(protocol::config::kCountry, r.Country);
  read(protocol::config::kMin, r.Min);
  read(protocol::config::kMax, r.Max);
  read(protocol::config::kToUsd, r.ToUSD);
  read(protocol::config::kNeedWatch, r.NeedWatch);
}

namespace {
// The attributes are empty records: nothing to send.
ConfigAttributes Attributes(const AppRemoteConfig::UserAtrib&) { return {}; }
ConfigAttributes Attributes(const AppRemoteConfig::AppStrib&) { return {}; }
}  // namespace

void AppRemoteConfig::Awake() { TakeInstance(*this, InstanceLife::SurvivesSceneLoads); }

void AppRemoteConfig::OnDestroy() {
  // services_ is still null when FakeStart never ran or stopped at an unreadable version.
  if (services_) services_->FetchCompleted.Unsubscribe(fetch_subscription_);
  services_ = nullptr;
  CancelInvoke(&AppRemoteConfig::CheckVersion);
  DropInstance(*this);
}

std::optional<int> AppRemoteConfig::BuildNumber(std::string_view version) {
  std::string digits;
  const std::string& separator = texts::RemoteVersionSeparator();
  // Advances by hand, since a match skips the separator's full length and anything else is copied
  // one character at a time, letters included.
  for (size_t i = 0; i < version.size();) {
    if (version.substr(i, separator.size()) == separator) {
      i += separator.size();
    } else {
      digits.push_back(version[i++]);
    }
  }
  int number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // from_chars stops at the first character that is not part of a number, so the end must be
  // compared too: "1015b" would otherwise pass as 1015. A number too large for int comes back as
  // an error.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

void AppRemoteConfig::FakeStart() {
  const std::string& version = engine().appInfo().version;
  if (CurrentVersion)
    CurrentVersion->text = LocalizedTexts::Format(
        texts::ScreenKeyVersion, texts::RemoteVersionLong(version, GameBundleVersion), version, GameBundleVersion);
  if (CurrentVersionMenu) CurrentVersionMenu->text = texts::RemoteVersionShort(version, GameBundleVersion);
  Log::Info(texts::RemoteConfigStarting());
  // The labels are already filled in by now, so the version shows even when it cannot be turned
  // into a number.
  std::optional<int> build = BuildNumber(version);
  if (!build) {
    Log::Error(texts::RemoteVersionUnparsed(version));
    return;
  }
  appVersionBuild = *build;
  // The check keeps a second FakeStart from subscribing the handler twice. Subscribing comes
  // before the first fetch so that its completion is heard.
  if (!services_) {
    services_ = &engine().gameServices();
    // Unsubscribed in OnDestroy, so the handler never outlives this.
    fetch_subscription_ =
        services_->FetchCompleted.Subscribe([this](const ConfigFetchResponse&) { ApplyRemoteConfig(); });
  }
  InvokeRepeating(&AppRemoteConfig::CheckVersion, 0, 2);
}

void AppRemoteConfig::CheckVersion() {
  Log::Info(texts::RemoteConfigFetching());
  engine().gameServices().FetchConfigs(Attributes(UserAtrib{}), Attributes(AppStrib{}));
}

void AppRemoteConfig::ApplyRemoteConfig() {
  GameServicesProvider& services = engine().gameServices();
  // Each list is replaced whole; a text that does not read ends the handling
  // there, leaving what comes after it as it was.
  const auto& codes = codes_.From(services.GetJson(protocol::config::kPromoCodes, texts::RemoteEmptyList()));
  // A failed read is held by codes_ as well, so the same bad text warns again on each completed
  // fetch without being parsed again.
  if (!codes.ok()) {
    Log::Warning(texts::RemoteListUnreadable(protocol::config::kPromoCodes, codes.error));
    return;
  }
  // Copied, not moved: codes refers to the result held in codes_, which is returned again while
  // the text stays the same. Moving from it would empty PromoCode on the next unchanged poll.
  PromoCode = codes.value;
  const auto& pricing = pricing_.From(services.GetJson(protocol::config::kCountryPricing, texts::RemoteEmptyList()));
  if (!pricing.ok()) {
    Log::Warning(texts::RemoteListUnreadable(protocol::config::kCountryPricing, pricing.error));
    return;
  }
  PromoCountry = pricing.value;
  appVersionRemote = services.GetInt(protocol::config::kNewestVersion, 0);
  // 0 is the default for a missing number, so the panel stays as it was.
  if (appVersionRemote == 0) return;
  // Hides the panel as well as showing it: with build 1015, a remote 1016 shows it and 1015 hides
  // it.
  if (UpdatePanel) UpdatePanel->SetActive(appVersionRemote > appVersionBuild);
}

void AppRemoteConfig::OpenUrlStorePage() {
  engine().storePage().Open(texts::RemoteStoreAppId());
  engine().Quit();
}

}  // namespace clicker
