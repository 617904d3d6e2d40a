/*
 * Imitates an ad network inside the process: loads fill or fail by a seeded random draw, and shows
 * run on the engine's game time. Delayed outcomes go through Schedule into one queue, and Deliver,
 * posted to the engine, runs those that are due and then calls the game's handlers. Init must name
 * an ad unit before it can be loaded or shown. Each unit has its own state, while interstitial and
 * rewarded video share one showing slot that Close frees. A pause holds the queue, and the resume
 * moves its due times on by the time paused.
 */
#include "services/simulated_mediation.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "base/log.h"
#include "engine/engine.h"
#include "settings/settings.h"
#include "text/texts.h"

namespace clicker {

namespace {

// Infinity and NaN become 0 as well, which keeps them out of the conversion to microseconds.
double NonNegative(double v) { return std::isfinite(v) && v > 0 ? v : 0.0; }
// NaN needs the finite test because clamp would hand it back. Infinity gives 0, not 1.
double Fraction(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

const std::string& UnitName(AdUnit unit) {
  switch (unit) {
    case AdUnit::RewardedVideo: return texts::MediationUnitRewardedVideo();
    case AdUnit::Interstitial: return texts::MediationUnitInterstitial();
    case AdUnit::Banner: break;
  }
  return texts::MediationUnitBanner();
}

const std::string& InstanceName(AdUnit unit) {
  switch (unit) {
    case AdUnit::RewardedVideo: return texts::MediationInstanceRewardedVideo();
    case AdUnit::Interstitial: return texts::MediationInstanceInterstitial();
    case AdUnit::Banner: break;
  }
  return texts::MediationInstanceBanner();
}

void LogNotInitialized(AdUnit unit) { Log::Warning(texts::MediationNotInitialized(UnitName(unit))); }

}  // namespace

SimulatedMediationOptions SimulatedMediationOptions::FromSettings(const Settings& settings) {
  SimulatedMediationOptions o;
  o.load_delay = settings.ads_load_delay;
  o.fill_rate = settings.ads_fill_rate;
  o.video_seconds = settings.ads_video_seconds;
  o.revenue = settings.ads_revenue;
  return o;
}

// The numbers are cleaned here once, so later code uses options_ unchecked; a new setter must
// apply the same helpers, as SetFillRate and SetLoadDelay do.
SimulatedMediation::SimulatedMediation(Engine& engine, uint64_t seed, Options options)
    : engine_(engine), random_(seed), options_(options) {
  options_.load_delay = NonNegative(options_.load_delay);
  options_.fill_rate = Fraction(options_.fill_rate);
  options_.video_seconds = NonNegative(options_.video_seconds);
  options_.revenue = NonNegative(options_.revenue);
  options_.interstitial_close_seconds = NonNegative(options_.interstitial_close_seconds);
  options_.rewarded_retry_seconds = NonNegative(options_.rewarded_retry_seconds);
}

SimulatedMediation::~SimulatedMediation() = default;

AdInfo SimulatedMediation::InfoOf(AdUnit unit) {
  return AdInfo{UnitName(unit), texts::MediationNetwork(), InstanceName(unit)};
}

// False for every unit before Init, and afterwards for those Init was not given.
bool SimulatedMediation::Enabled(AdUnit unit) const {
  return initialized_ && std::find(units_.begin(), units_.end(), unit) != units_.end();
}

// ---------------------------------------------------------------- queue

int64_t SimulatedMediation::NowUs() const {
  // Paused time does not count: everything waiting is moved on by it later.
  return paused_ ? paused_at_us_ : engine_.gameTimeUs();
}

// Even a delay of 0 goes through the queue, so fire never runs inside the caller. The sequence
// number keeps entries with equal due times in the order they were queued.
void SimulatedMediation::Schedule(double delay_seconds, std::function<void()> fire) {
  queue_.push_back(Queued{NowUs() + detail::SecondsToUs(delay_seconds), next_seq_++, std::move(fire)});
  Arm();
}

// One posted delivery at a time; it posts the next while anything waits.
void SimulatedMediation::Arm() {
  // While paused nothing is posted; OnApplicationPause calls this again on resume.
  if (armed_ || paused_ || queue_.empty()) return;
  armed_ = true;
  // The engine may run this after the object is gone, so the weak pointer is tested before any
  // member is used.
  engine_.Post([this, alive = std::weak_ptr<int>(alive_)] {
    if (!alive.expired()) Deliver();
  });
}

void SimulatedMediation::Deliver() {
  armed_ = false;
  if (paused_) return;
  const int64_t now = engine_.gameTimeUs();
  // Taken out before any handler runs: what handlers queue waits for the
  // next frame, so a handler never sees the outcome of its own call.
  auto later = std::stable_partition(queue_.begin(), queue_.end(), [&](const Queued& q) { return q.due_us > now; });
  // The partition left waiting entries in front and due ones behind; the latter move to a local
  // vector, which outlives this object if a handler destroys it.
  std::vector<Queued> due(std::make_move_iterator(later), std::make_move_iterator(queue_.end()));
  queue_.erase(later, queue_.end());
  // Late entries run in the order they fell due: one due at 10 ms goes before one due at 12 ms
  // even if it was queued later.
  std::sort(due.begin(), due.end(), [](const Queued& a, const Queued& b) {
    return a.due_us != b.due_us ? a.due_us < b.due_us : a.seq < b.seq;
  });

  // Copied to the stack because alive_ itself cannot be read once a handler has destroyed the
  // object.
  std::weak_ptr<int> alive = alive_;
  for (size_t i = 0; i < due.size(); ++i) {
    if (paused_) {
      // A handler paused us: the rest waits, with its due times, for the resume.
      queue_.insert(queue_.end(), std::make_move_iterator(due.begin() + static_cast<long>(i)),
                    std::make_move_iterator(due.end()));
      return;
    }
    due[i].fire();
    if (alive.expired()) return;  // a handler destroyed us
  }
  // Entries not yet due keep this going: each delivery posts another until the queue is empty.
  Arm();
}

// ---------------------------------------------------------------- set-up

void SimulatedMediation::SetEvents(MediationEvents events) { events_ = std::move(events); }

// Takes effect once. A call with an empty key changes nothing, so a later one with a key still
// works.
void SimulatedMediation::Init(std::string_view app_key, const std::vector<AdUnit>& ad_units) {
  if (initialized_) {
    Log::Warning(texts::MediationInitAgain());
    return;
  }
  if (app_key.empty()) {
    Log::Error(texts::MediationInitNoKey());
    return;
  }
  // Both initialized_ and units_ must be set before AutoLoadRewarded, because Enabled reads them.
  initialized_ = true;
  app_key_ = app_key;
  units_ = ad_units;
  Log::Info(texts::MediationInitialized(units_.size()));
  AutoLoadRewarded();
}

// Stays silent when the unit is not enabled, where a direct LoadRewardedVideo would log a warning.
void SimulatedMediation::AutoLoadRewarded() {
  if (options_.auto_load_rewarded && Enabled(AdUnit::RewardedVideo)) LoadRewardedVideo();
}

// Fills and the impression revenue draw from the same generator, so an extra draw anywhere shifts
// the results that follow for a given seed.
bool SimulatedMediation::Fills() { return random_.Value01() < options_.fill_rate; }

// Read when a load falls due, so a change also affects loads already waiting.
void SimulatedMediation::SetFillRate(double fill_rate) { options_.fill_rate = Fraction(fill_rate); }

// Read when a load is queued, so loads already waiting keep their old delay.
void SimulatedMediation::SetLoadDelay(double seconds) { options_.load_delay = NonNegative(seconds); }

// ---------------------------------------------------------------- showing

void SimulatedMediation::StartShow(AdShowing what, std::string_view placement, double seconds_to_close) {
  showing_ = what;
  showing_placement_ = std::string(placement);
  close_allowed_ = false;
  close_at_us_ = NowUs() + detail::SecondsToUs(seconds_to_close);
  // Marks this show; the step queued below acts only while the number is still current.
  const uint64_t show = ++show_generation_;
  Log::Info(texts::MediationShown(
      UnitName(what == AdShowing::Interstitial ? AdUnit::Interstitial : AdUnit::RewardedVideo), placement));
  // The placement is captured by value because Close clears showing_placement_.
  Schedule(seconds_to_close, [this, show, what, placement = showing_placement_] {
    if (show != show_generation_) return;
    close_allowed_ = true;
    if (what != AdShowing::RewardedVideo) return;
    // The handler is copied before the call, so it stays valid even if it replaces the events or
    // destroys this object.
    if (auto handler = events_.rewarded_video_rewarded) handler(placement, InfoOf(AdUnit::RewardedVideo));
  });
}

void SimulatedMediation::QueueImpression(AdUnit unit) {
  // Drawn now, so the running total the front end reads is already counted.
  double revenue = options_.revenue * static_cast<double>(random_.Range(0.8f, 1.2f));
  // With a revenue option of 0.01 and a drawn factor of 1.1, this adds 0.011, and the event
  // carries the total including it.
  lifetime_revenue_ += revenue;
  SimulateImpression(revenue, lifetime_revenue_, unit);
}

// Passes on the figures as given, absent ones included, and leaves lifetime_revenue_ alone.
void SimulatedMediation::SimulateImpression(std::optional<double> revenue, std::optional<double> lifetime_revenue,
                                            AdUnit unit) {
  ImpressionData data{revenue, lifetime_revenue, texts::MediationNetwork(), UnitName(unit), InstanceName(unit)};
  Schedule(0, [this, data = std::move(data)] {
    if (auto handler = events_.impression_data_ready) handler(data);
  });
}

// Refused with false when nothing is showing or the time to close has not been delivered yet.
bool SimulatedMediation::Close() {
  if (showing_ == AdShowing::None || !close_allowed_) return false;
  const AdShowing was = showing_;
  showing_ = AdShowing::None;
  showing_placement_.clear();
  close_allowed_ = false;
  ++show_generation_;
  const AdUnit unit = was == AdShowing::Interstitial ? AdUnit::Interstitial : AdUnit::RewardedVideo;
  Log::Info(texts::MediationClosed(UnitName(unit)));
  if (was == AdShowing::RewardedVideo) {
    // Must come before AutoLoadRewarded, since a load starts only from Idle.
    rewarded_ = LoadState::Idle;
    AutoLoadRewarded();
    return true;
  }
  // The next interstitial is not loaded by itself; the game has to call LoadInterstitial again.
  interstitial_ = LoadState::Idle;
  Schedule(0, [this] {
    if (auto handler = events_.interstitial_closed) handler(InfoOf(AdUnit::Interstitial));
  });
  return true;
}

// A 5 second show gives 3 after 2 seconds. It can reach 0 shortly before Close works, because
// close_allowed_ waits for the queued step to be delivered.
double SimulatedMediation::SecondsLeft() const {
  if (showing_ == AdShowing::None || close_allowed_) return 0;
  return std::max<int64_t>(0, close_at_us_ - NowUs()) / 1e6;
}

// ---------------------------------------------------------------- interstitial

void SimulatedMediation::LoadInterstitial() {
  if (!Enabled(AdUnit::Interstitial)) return LogNotInitialized(AdUnit::Interstitial);
  // A load already running, an ad that is ready and one on screen all make this call do nothing.
  if (interstitial_ != LoadState::Idle) return;
  interstitial_ = LoadState::Loading;
  Schedule(options_.load_delay, [this] {
    if (interstitial_ != LoadState::Loading) return;
    if (Fills()) {
      interstitial_ = LoadState::Ready;
      return;
    }
    // Set before the handler runs, so the handler can start a new load at once.
    interstitial_ = LoadState::Idle;
    if (auto handler = events_.interstitial_load_failed)
      handler(MediationError{kErrorNoFill, texts::MediationErrorNoFill()});
  });
}

bool SimulatedMediation::IsInterstitialReady() const {
  return Enabled(AdUnit::Interstitial) && interstitial_ == LoadState::Ready;
}

void SimulatedMediation::ShowInterstitial(std::string_view placement) {
  // The first reason that applies is reported. The showing test comes before the ready test
  // because an interstitial on screen is also not Ready.
  std::optional<MediationError> error;
  if (!Enabled(AdUnit::Interstitial))
    error = MediationError{kErrorNotInitialized, texts::MediationErrorNotInitialized()};
  else if (showing_ != AdShowing::None)
    error = MediationError{kErrorAlreadyShowing, texts::MediationErrorAlreadyShowing()};
  else if (interstitial_ != LoadState::Ready)
    error = MediationError{kErrorNotReady, texts::MediationErrorNotReady()};
  if (error) {
    // Refusals are delivered as events from the queue, unlike those of ShowRewardedVideo, which
    // are only logged.
    Schedule(0, [this, error = *error] {
      if (auto handler = events_.interstitial_show_failed) handler(error, InfoOf(AdUnit::Interstitial));
    });
    return;
  }
  interstitial_ = LoadState::Showing;
  // Opened and the impression are queued before the close step, so they
  // arrive first even when the close control works at once.
  Schedule(0, [this] {
    if (auto handler = events_.interstitial_opened) handler(InfoOf(AdUnit::Interstitial));
  });
  QueueImpression(AdUnit::Interstitial);
  StartShow(AdShowing::Interstitial, placement, options_.interstitial_close_seconds);
}

// ---------------------------------------------------------------- rewarded video

bool SimulatedMediation::IsRewardedVideoAvailable() const {
  return Enabled(AdUnit::RewardedVideo) && rewarded_ == LoadState::Ready;
}

void SimulatedMediation::LoadRewardedVideo() {
  if (!Enabled(AdUnit::RewardedVideo)) return LogNotInitialized(AdUnit::RewardedVideo);
  if (rewarded_ != LoadState::Idle) return;
  rewarded_ = LoadState::Loading;
  // The game has no event for a failed video load; it asks for availability.
  Schedule(options_.load_delay, [this] {
    if (rewarded_ != LoadState::Loading) return;
    if (Fills()) {
      rewarded_ = LoadState::Ready;
      return;
    }
    rewarded_ = LoadState::Idle;
    if (options_.auto_load_rewarded)
      Schedule(options_.rewarded_retry_seconds, [this] {
        // If the game started its own load during the wait, the state is no longer Idle and this
        // retry lapses.
        if (rewarded_ == LoadState::Idle) AutoLoadRewarded();
      });
  });
}

void SimulatedMediation::ShowRewardedVideo(std::string_view placement) {
  if (!Enabled(AdUnit::RewardedVideo)) return LogNotInitialized(AdUnit::RewardedVideo);
  if (showing_ != AdShowing::None) {
    Log::Warning(texts::MediationRewardedBusy(placement));
    return;
  }
  if (rewarded_ != LoadState::Ready) {
    Log::Warning(texts::MediationNoRewardedVideo(placement));
    return;
  }
  rewarded_ = LoadState::Showing;
  // Queued before the show's end step, so the impression arrives ahead of the reward even with a
  // video length of 0.
  QueueImpression(AdUnit::RewardedVideo);
  StartShow(AdShowing::RewardedVideo, placement, options_.video_seconds);
}

// ---------------------------------------------------------------- banner

void SimulatedMediation::LoadBanner(BannerSize size, BannerPosition position) {
  if (!Enabled(AdUnit::Banner)) return LogNotInitialized(AdUnit::Banner);
  if (banner_ != BannerState::None) return;
  banner_ = BannerState::Loading;
  banner_position_ = position;
  // The state alone cannot expose an outdated step. After load, destroy and load again the banner
  // is Loading once more, but the first step carries 0 while the counter is 1, so it is dropped.
  const uint64_t generation = banner_generation_;
  Schedule(options_.load_delay, [this, generation] {
    if (generation != banner_generation_ || banner_ != BannerState::Loading) return;
    if (!Fills()) {
      // banner_wanted_visible_ is kept, so a later load that fills shows the banner without
      // another DisplayBanner.
      banner_ = BannerState::None;
      if (auto handler = events_.banner_load_failed)
        handler(MediationError{kErrorNoFill, texts::MediationErrorNoFill()});
      return;
    }
    banner_ = BannerState::Loaded;
    // A display asked for while loading takes effect now.
    if (banner_wanted_visible_) {
      banner_ = BannerState::Visible;
      // Only queued here, so the game hears banner_loaded first and the impression afterwards.
      QueueImpression(AdUnit::Banner);
    }
    if (auto handler = events_.banner_loaded) handler(InfoOf(AdUnit::Banner));
  });
}

void SimulatedMediation::DisplayBanner() {
  if (!Enabled(AdUnit::Banner)) return LogNotInitialized(AdUnit::Banner);
  // Remembered even when no banner is loaded yet. A banner already visible returns below without
  // counting a second impression.
  banner_wanted_visible_ = true;
  if (banner_ != BannerState::Loaded) return;
  banner_ = BannerState::Visible;
  QueueImpression(AdUnit::Banner);
}

void SimulatedMediation::DestroyBanner() {
  // Makes any load still queued out of date. An impression already queued is still delivered.
  ++banner_generation_;
  banner_ = BannerState::None;
  banner_wanted_visible_ = false;
}

// ---------------------------------------------------------------- pause

void SimulatedMediation::OnApplicationPause(bool paused) {
  // A repeated pause must not move paused_at_us_, or the time already spent paused would be lost.
  if (paused == paused_) return;
  if (paused) {
    paused_at_us_ = engine_.gameTimeUs();
    paused_ = true;
    return;
  }
  const int64_t paused_for = std::max<int64_t>(0, engine_.gameTimeUs() - paused_at_us_);
  paused_ = false;
  // Paused at 10 s with an entry due at 12 s and resumed at 15 s, the entry moves to 17 s and
  // still has its 2 seconds to wait.
  for (auto& q : queue_) q.due_us += paused_for;
  // Shifted by the same amount as the queued close step, so SecondsLeft keeps agreeing with it.
  close_at_us_ += paused_for;
  // Needs paused_ to be false already; otherwise it would return and the queue would stay still.
  Arm();
}

}  // namespace clicker
