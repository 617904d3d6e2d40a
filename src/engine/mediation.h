#pragma once
// Advertising mediation: the operations and events the game uses, and no
// more. Every event reaches its handler on the main thread, in phase 3 of a
// frame (see engine.h), never inside the call that caused it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clicker {

enum class AdUnit { RewardedVideo, Interstitial, Banner };

// Smart: as wide as the screen, the height is the provider's choice.
enum class BannerSize { Smart };
enum class BannerPosition { Top = 1, Bottom = 2 };

// Which advertisement delivered an event.
struct AdInfo {
  std::string adUnit;
  std::string adNetwork;
  std::string instanceName;
};

struct MediationError {
  int code = 0;
  std::string message;
};

// One shown advertisement. Revenue may be missing; the game must cope.
struct ImpressionData {
  std::optional<double> revenue;
  std::optional<double> lifetimeRevenue;
  std::string adNetwork;
  std::string adUnit;
  std::string instanceName;
};

// Empty handlers are skipped.
struct MediationEvents {
  std::function<void(const MediationError&)> interstitial_load_failed;
  std::function<void(const AdInfo&)> interstitial_opened;
  std::function<void(const MediationError&, const AdInfo&)> interstitial_show_failed;
  std::function<void(const AdInfo&)> interstitial_closed;
  std::function<void(const AdInfo&)> banner_loaded;
  std::function<void(const MediationError&)> banner_load_failed;
  std::function<void(const std::string& placement, const AdInfo&)> rewarded_video_rewarded;
  std::function<void(const ImpressionData&)> impression_data_ready;
};

// Main thread only.
class Mediation {
 public:
  virtual ~Mediation() = default;

  // Replaces every handler. Events already queued go to the new ones.
  virtual void SetEvents(MediationEvents events) = 0;

  // Only the listed units can be loaded and shown afterwards.
  virtual void Init(std::string_view app_key, const std::vector<AdUnit>& ad_units) = 0;

  virtual void LoadInterstitial() = 0;
  virtual bool IsInterstitialReady() const = 0;
  // Without a ready interstitial: a show-failed event.
  virtual void ShowInterstitial(std::string_view placement) = 0;

  virtual bool IsRewardedVideoAvailable() const = 0;
  virtual void LoadRewardedVideo() = 0;
  // The rewarded event carries `placement` once the video was watched.
  virtual void ShowRewardedVideo(std::string_view placement) = 0;

  virtual void LoadBanner(BannerSize size, BannerPosition position) = 0;
  virtual void DisplayBanner() = 0;
  virtual void DestroyBanner() = 0;

  virtual void OnApplicationPause(bool paused) = 0;
};

}  // namespace clicker
