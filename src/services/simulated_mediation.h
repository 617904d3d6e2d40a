#pragma once
// A local stand-in for the advertising mediation SDK. Loads take a set time
// of game time and then fill or not by chance; a shown advertisement stays
// on screen until the player closes it (the front end draws it from the
// state below and calls Close()). Seeded, and timed on the engine's game
// clock, so a test on the virtual clock sees the same run every time.
//
// Events are queued and delivered by work posted to the engine, so they run
// in phase 3 of a frame, in the order they happened.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/random.h"
#include "engine/mediation.h"

namespace clicker {

class Engine;
struct Settings;

// What is on screen in front of the game.
enum class AdShowing { None, Interstitial, RewardedVideo };

struct SimulatedMediationOptions {
  double load_delay = 1.0;                  // seconds from a load to its outcome
  double fill_rate = 0.9;                   // chance that a load succeeds, 0..1
  double video_seconds = 5.0;               // a rewarded video plays this long
  double revenue = 0.001;                   // per impression, varied a little
  double interstitial_close_seconds = 3.0;  // before the close control works
  // Mediation SDKs keep a rewarded video loaded on their own: after Init,
  // after each video, and again a while after a load that did not fill.
  bool auto_load_rewarded = true;
  double rewarded_retry_seconds = 5.0;

  static SimulatedMediationOptions FromSettings(const Settings& settings);
};

class SimulatedMediation : public Mediation {
 public:
  using Options = SimulatedMediationOptions;

  // Error codes of the failure events.
  static constexpr int kErrorNoFill = 1;
  static constexpr int kErrorNotReady = 2;
  static constexpr int kErrorNotInitialized = 3;
  static constexpr int kErrorAlreadyShowing = 4;

  // A smart banner's height in the 1080x1920 reference layout.
  static constexpr int kSmartBannerHeight = 150;

  // The engine must outlive this object.
  SimulatedMediation(Engine& engine, uint64_t seed, Options options = {});
  ~SimulatedMediation() override;
  SimulatedMediation(const SimulatedMediation&) = delete;
  SimulatedMediation& operator=(const SimulatedMediation&) = delete;

  // ---- Mediation
  void SetEvents(MediationEvents events) override;
  void Init(std::string_view app_key, const std::vector<AdUnit>& ad_units) override;
  void LoadInterstitial() override;
  bool IsInterstitialReady() const override;
  void ShowInterstitial(std::string_view placement) override;
  bool IsRewardedVideoAvailable() const override;
  void LoadRewardedVideo() override;
  void ShowRewardedVideo(std::string_view placement) override;
  void LoadBanner(BannerSize size, BannerPosition position) override;
  void DisplayBanner() override;
  void DestroyBanner() override;
  void OnApplicationPause(bool paused) override;

  // ---- The player
  // Presses the close control. False (and nothing happens) when nothing is
  // shown or the close control is not available yet.
  bool Close();

  // ---- What the front end draws
  AdShowing Showing() const { return showing_; }
  const std::string& ShowingPlacement() const { return showing_placement_; }
  // Until the close control works (interstitial) or the video ends
  // (rewarded); 0 when nothing is shown. Stands still while paused.
  double SecondsLeft() const;
  bool CloseAllowed() const { return showing_ != AdShowing::None && close_allowed_; }
  bool BannerVisible() const { return banner_ == BannerState::Visible; }
  BannerPosition BannerAt() const { return banner_position_; }
  int BannerHeight() const { return kSmartBannerHeight; }

  bool Initialized() const { return initialized_; }
  // The key it was initialised with (kept out of the log).
  const std::string& AppKey() const { return app_key_; }
  bool Paused() const { return paused_; }
  double LifetimeRevenue() const { return lifetime_revenue_; }
  const Options& options() const { return options_; }

  // ---- For tests: force outcomes
  // Applies to loads still pending, too: the outcome is drawn when the load
  // delay is over.
  void SetFillRate(double fill_rate);
  void SetLoadDelay(double seconds);
  // Queues one impression event with exactly these values (the running
  // lifetime revenue is left alone).
  void SimulateImpression(std::optional<double> revenue, std::optional<double> lifetime_revenue,
                          AdUnit unit = AdUnit::Interstitial);

 private:
  enum class LoadState { Idle, Loading, Ready, Showing };
  enum class BannerState { None, Loading, Loaded, Visible };
  struct Queued {
    int64_t due_us;
    uint64_t seq;
    std::function<void()> fire;
  };

  bool Enabled(AdUnit unit) const;
  void Schedule(double delay_seconds, std::function<void()> fire);
  void Arm();
  void Deliver();
  int64_t NowUs() const;
  void StartShow(AdShowing what, std::string_view placement, double seconds_to_close);
  void AutoLoadRewarded();
  void QueueImpression(AdUnit unit);
  bool Fills();
  static AdInfo InfoOf(AdUnit unit);

  Engine& engine_;
  Random random_;
  Options options_;
  MediationEvents events_;

  bool initialized_ = false;
  std::string app_key_;
  std::vector<AdUnit> units_;

  LoadState interstitial_ = LoadState::Idle;
  LoadState rewarded_ = LoadState::Idle;
  BannerState banner_ = BannerState::None;
  BannerPosition banner_position_ = BannerPosition::Bottom;
  bool banner_wanted_visible_ = false;
  // Bumped by DestroyBanner, so an outcome still queued for the old banner
  // is dropped.
  uint64_t banner_generation_ = 0;

  AdShowing showing_ = AdShowing::None;
  std::string showing_placement_;
  int64_t close_at_us_ = 0;
  bool close_allowed_ = false;
  // Bumped by every show, so a queued step of an earlier show is dropped.
  uint64_t show_generation_ = 0;

  bool paused_ = false;
  int64_t paused_at_us_ = 0;

  double lifetime_revenue_ = 0;

  std::vector<Queued> queue_;
  uint64_t next_seq_ = 0;
  bool armed_ = false;
  // Posted work holds a weak reference, so it does nothing once we are gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace clicker
