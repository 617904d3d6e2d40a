#pragma once
// The game's side of the advertising mediation: sets it up for rewarded
// videos, interstitials and a banner, keeps an interstitial and the banner
// loaded, grants the pending advertisement buff when a rewarded video pays
// out or an interstitial closes, and books the revenue of each impression.
// It decides neither what is shown nor when: the level buttons and the
// pacing (ADShow) do.
#include <string>

#include "engine/component.h"
#include "engine/engine_static.h"

namespace clicker {

struct AdInfo;
struct MediationError;
struct ImpressionData;

class ADInitialize : public Component {
 public:
  // The pending buff: a reward tag and its level. Written by the level
  // buttons at every press and never cleared while the engine runs, so every
  // later grant repeats the last pressed buff.
  static inline EngineStatic<std::string> NameRewardAD;
  static inline EngineStatic<int> NameRewardADLevel;

  // The mediation app key, handed in from the settings by the scene.
  std::string AppKey;

  void Start() override;
  void OnApplicationPause(bool paused) override;

  void CreateAndLoad_Banner();
  void CreateAndLoad_InterstitialAd();
  // For a control of the scene; nothing in the code calls it.
  void ShowAdsReward();

  // Mediation events, delivered on the main thread.
  void BannerAdLoadedEvent(const AdInfo& adInfo);
  void BannerAdLoadFailedEvent(const MediationError& error);
  void InterstitialAdOpenedEvent(const AdInfo& adInfo);
  void InterstitialAdLoadFailedEvent(const MediationError& error);
  void InterstitialAdShowFailedEvent(const MediationError& error, const AdInfo& adInfo);
  void InterstitialAdClosedEvent(const AdInfo& adInfo);
  void OnRewardedVideoAdRewarded(const std::string& placement, const AdInfo& adInfo);
  void ImpressionDataReadyEvent(const ImpressionData& impression);

  // Failed loads and shows are tried again this much later, without limit.
  static constexpr double kRetrySeconds = 2.5;

  // The impression's revenue as it is booked: read back as a float from its
  // text, then rounded to 7 significant digits.
  static float BookedRevenue(double revenue);

 private:
  void GrantPendingBuff();
};

}  // namespace clicker
