#include "ads/ad_initialize.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ads/ad_show.h"
#include "base/log.h"
#include "core/buff.h"
#include "engine/analytics.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/mediation.h"
#include "store/store.h"
#include "text/texts.h"

namespace clicker {

namespace {

// An event handler that reaches this component only while it lives: the
// provider may outlive the scene that subscribed.
template <class... Args>
std::function<void(Args...)> Handler(ADInitialize& self, void (ADInitialize::*op)(Args...)) {
  return [engine = &self.engine(), id = self.id(), op](Args... args) {
    if (auto* live = dynamic_cast<ADInitialize*>(engine->FindComponent(id))) (live->*op)(args...);
  };
}

// NaN when the text is no float (out of range included).
float ReadFloat(const std::string& text) {
  float value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc()) return value;
  // Too small for a float is a revenue of (nearly) nothing, not an unreadable one;
  // too large stays unreadable, as it would stick in the running total.
  double wide = 0;
  if (error == std::errc::result_out_of_range &&
      std::from_chars(text.data(), text.data() + text.size(), wide).ec == std::errc() && std::fabs(wide) < 1)
    return static_cast<float>(wide);
  return std::nanf("");
}

}  // namespace

void ADInitialize::Start() {
  Mediation& ads = engine().mediation();
  ads.Init(AppKey, {AdUnit::RewardedVideo, AdUnit::Interstitial, AdUnit::Banner});
  MediationEvents events;
  events.interstitial_load_failed = Handler(*this, &ADInitialize::InterstitialAdLoadFailedEvent);
  events.interstitial_opened = Handler(*this, &ADInitialize::InterstitialAdOpenedEvent);
  events.interstitial_show_failed = Handler(*this, &ADInitialize::InterstitialAdShowFailedEvent);
  events.interstitial_closed = Handler(*this, &ADInitialize::InterstitialAdClosedEvent);
  events.banner_loaded = Handler(*this, &ADInitialize::BannerAdLoadedEvent);
  events.banner_load_failed = Handler(*this, &ADInitialize::BannerAdLoadFailedEvent);
  events.rewarded_video_rewarded = Handler(*this, &ADInitialize::OnRewardedVideoAdRewarded);
  events.impression_data_ready = Handler(*this, &ADInitialize::ImpressionDataReadyEvent);
  ads.SetEvents(std::move(events));
  ads.LoadInterstitial();
  CreateAndLoad_Banner();
}

void ADInitialize::OnApplicationPause(bool paused) { engine().mediation().OnApplicationPause(paused); }

// The banner shows whatever NoAds holds; NoAds only stops the paced interstitials.
void ADInitialize::CreateAndLoad_Banner() {
  Mediation& ads = engine().mediation();
  ads.DestroyBanner();
  ads.LoadBanner(BannerSize::Smart, BannerPosition::Bottom);
  ads.DisplayBanner();
  Log::Info(texts::BannerRequestedLog());
}

void ADInitialize::CreateAndLoad_InterstitialAd() { engine().mediation().LoadInterstitial(); }

void ADInitialize::ShowAdsReward() { engine().mediation().ShowRewardedVideo(texts::RewardedPlacement()); }

void ADInitialize::BannerAdLoadedEvent(const AdInfo&) {
  Store& store = Prefs();
  const std::string& key = texts::KeyBannerLoadCount();
  AddSaturating(store, key);
  Log::Info(texts::BannerLoadedLog());
  analytics().LogEvent(key, texts::AnalyticsValueParam(), 1);
}

void ADInitialize::BannerAdLoadFailedEvent(const MediationError& error) {
  // No fill is an ordinary answer of the advertising network, asked again
  // shortly: not a cause for alarm in the log.
  Log::Info(texts::BannerLoadFailedLog() + error.message);
  Invoke(&ADInitialize::CreateAndLoad_Banner, kRetrySeconds);
}

void ADInitialize::InterstitialAdOpenedEvent(const AdInfo&) {
  if (!engine().mediation().IsInterstitialReady()) CreateAndLoad_InterstitialAd();
}

void ADInitialize::InterstitialAdLoadFailedEvent(const MediationError&) {
  Invoke(&ADInitialize::CreateAndLoad_InterstitialAd, kRetrySeconds);
}

void ADInitialize::InterstitialAdShowFailedEvent(const MediationError&, const AdInfo&) {
  Invoke(&ADInitialize::CreateAndLoad_InterstitialAd, kRetrySeconds);
}

void ADInitialize::InterstitialAdClosedEvent(const AdInfo&) {
  if (!engine().mediation().IsInterstitialReady()) CreateAndLoad_InterstitialAd();
  GrantPendingBuff();
}

void ADInitialize::OnRewardedVideoAdRewarded(const std::string&, const AdInfo&) { GrantPendingBuff(); }

// Closes the gate whether or not a buff is pending; the pacing reopens it.
void ADInitialize::GrantPendingBuff() {
  ADShow* show = ADShow::Instance;
  if (!show) return;
  show->AdsDissable();
  show->CheckLoadAds = false;
  for (AdBuffKind kind : kAdBuffKinds) {
    const AdBuffNames& names = AdBuffNamesOf(kind);
    if (NameRewardAD != names.tag()) continue;
    Store& store = Prefs();
    const std::string key = names.granted(NameRewardADLevel);
    AddSaturating(store, key);
    const bool listed = NameRewardADLevel >= 0 && NameRewardADLevel < static_cast<int>(show->Enemies.size());
    GameObject* panel = listed ? show->Enemies[static_cast<size_t>(NameRewardADLevel)] : nullptr;
    if (Buff* buff = panel ? panel->GetComponent<Buff>() : nullptr) buff->ApplyGrant(kind);
    break;
  }
  Log::Info(texts::GrantLevelLog() + std::to_string(NameRewardADLevel));
  Log::Info(texts::GrantTagLog() + NameRewardAD.get());
}

float ADInitialize::BookedRevenue(double revenue) {
  const float read_back = ReadFloat(fmt::format("{}", revenue));
  return ReadFloat(fmt::format("{:.7g}", static_cast<double>(read_back)));
}

void ADInitialize::ImpressionDataReadyEvent(const ImpressionData& impression) {
  if (!impression.revenue || !impression.lifetimeRevenue) return;
  const double revenue = *impression.revenue;
  const float booked = BookedRevenue(revenue);
  const float lifetime = static_cast<float>(*impression.lifetimeRevenue);
  // A value that is not a number would stick in the running total for good.
  if (!std::isfinite(booked) || !std::isfinite(lifetime)) return;
  Store& store = Prefs();
  store.SetFloat(texts::KeyAdRevenueLifetime(), lifetime);
  store.SetFloat(texts::KeyAdRevenueTotal(), store.GetFloat(texts::KeyAdRevenueTotal(), 0) + booked);
  Log::Info(texts::RevenueLog() + fmt::format("{}", revenue));
  analytics().LogEvent(texts::ImpressionEvent(),
                       AnalyticsParams{
                           {texts::ImpressionParamPlatform(), texts::ImpressionPlatformValue()},
                           {texts::ImpressionParamSource(), impression.adNetwork},
                           {texts::ImpressionParamUnit(), impression.adUnit},
                           {texts::ImpressionParamInstance(), impression.instanceName},
                           {texts::ImpressionParamCurrency(), texts::ImpressionCurrencyValue()},
                           {texts::ImpressionParamValue(), revenue},
                       });
}

}  // namespace clicker
