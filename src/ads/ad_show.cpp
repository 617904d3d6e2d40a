/*
 * Runs two loosely linked cycles on one component. The repeating timer calls Show_Interstitial,
 * which raises the support panel and pauses the buffs; ShowAdsButton then arms the chosen offer,
 * WaitWatchAds plays the interstitial, and OffEndPanel lifts the pause. FixedUpdate drives the
 * gate through CheckLoadAds and ValueWait, which ADInitialize also touches when a grant closes it
 * again. Panels, children and buttons are looked up on each use, and missing ones are mostly
 * skipped.
 */
#include "ads/ad_show.h"

#include "base/log.h"
#include "base/random.h"
#include "core/buff.h"
#include "core/level_panel.h"
#include "engine/analytics.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/mediation.h"
#include "engine/single_instance.h"
#include "engine/ui/button.h"
#include "store/store.h"
#include "text/texts.h"

namespace clicker {

namespace {

void Show(GameObject* obj, bool on) {
  if (obj) obj->SetActive(on);
}

Button* ButtonOf(GameObject* obj) { return obj ? obj->GetComponent<Button>() : nullptr; }

}  // namespace

void ADShow::Awake() { TakeInstance(*this, InstanceLife::Scene); }

void ADShow::OnDestroy() { DropInstance(*this); }

void ADShow::Start() {
  Log::Warning(texts::PacingStartedLog());
  InvokeRepeating(&ADShow::Show_Interstitial, kFirstOfferSeconds, kOfferPeriodSeconds);
  AdsDissable();
  if (Prefs().GetInt(texts::KeyNoAdsTaken(), 0) > 0 && DisableAdsButton) DisableAdsButton->interactable = false;
}

// ValueWait grows only while the gate is closed, and keeps growing past kGateSeconds until a
// rewarded video or an interstitial is ready. Opening resets it to 0 because a grant clears only
// CheckLoadAds: with the old value left in place, the gate could reopen on the very next step.
void ADShow::FixedUpdate() {
  if (!CheckLoadAds) ValueWait += kFixedDeltaTime;
  if (ValueWait < kGateSeconds || CheckLoadAds) return;
  const Mediation& ads = engine().mediation();
  if (!ads.IsRewardedVideoAvailable() && !ads.IsInterstitialReady()) return;
  CheckLoadAds = true;
  ValueWait = 0;
  AdsEnable();
}

int ADShow::GateSecondsLeft(float wait) const {
  if (CheckLoadAds || wait >= kGateSeconds) return -1;
  // The small subtraction absorbs float drift in the summed wait: at 4.99999 the remainder
  // 10.00001 still rounds up to 10, not 11.
  return static_cast<int>(std::ceil(kGateSeconds - wait - 1e-4f));
}

int ADShow::QuietFixedSteps() const {
  if (CheckLoadAds) return kQuietForever;
  // Past the gate it asks the provider every step, whose answer changes from
  // outside: a few steps at a time are soon enough.
  if (ValueWait >= kGateSeconds) return kQuietStepsByDefault;
  // Until the gate opens or the seconds the buttons show change.
  const int shown = GateSecondsLeft();
  // One test covers both events, since GateSecondsLeft turns to -1 at the gate. From a wait of 3
  // it shows 12, and the test first holds just before 4, where it shows 11.
  return QuietStepsOf(ValueWait, [this, shown](float w) { return GateSecondsLeft(w) != shown; });
}

void ADShow::Show_Interstitial() {
  Log::Info(texts::PacingOfferLog());
  // DisableAds leaves the timer running; the next call after it lands here and cancels the
  // repetition.
  if (Prefs().GetInt(texts::KeyNoAds(), 0) != 0) {
    analytics().LogEvent(texts::NoAdsEvent(), texts::AnalyticsValueParam(), 1);
    CancelInvoke(&ADShow::Show_Interstitial);
    return;
  }
  if (!engine().mediation().IsInterstitialReady() || !PanelSupportGame) return;
  PanelSupportGame->SetActive(true);
  GameObject* offers = Offers();
  for (int i = 0; i < kContainerChildren; ++i) {
    GameObject* child = offers ? offers->GetChild(i) : nullptr;
    Show(child, false);
    if (i < kOfferCount)
      if (Button* button = ButtonOf(child)) button->interactable = false;
  }
  for (GameObject* panel : Enemies)
    if (Buff* buff = panel ? panel->GetComponent<Buff>() : nullptr) buff->WaitAds = true;
  // Kept in a member because ShowAdsButton, a second later, must enable the same child that is
  // made visible here.
  CurrentIDButton = random().Range(0, kOfferCount);
  Show(offers ? offers->GetChild(CurrentIDButton) : nullptr, true);
  // An offer made again while one waits gets its own full second.
  CancelInvoke(&ADShow::ShowAdsButton);
  Invoke(&ADShow::ShowAdsButton, kOfferButtonDelay);
}

void ADShow::ShowAdsButton() {
  GameObject* offers = Offers();
  if (Button* button = ButtonOf(offers ? offers->GetChild(CurrentIDButton) : nullptr)) button->interactable = true;
}

// Booked whether or not an interstitial is still ready to play.
void ADShow::WaitWatchAds() {
  Store& store = Prefs();
  const std::string& key = texts::KeyInterstitialCount();
  AddSaturating(store, key);
  GameObject* offers = Offers();
  for (int i = 0; i < kOfferCount; ++i) Show(offers ? offers->GetChild(i) : nullptr, false);
  Show(offers ? offers->GetChild(random().Range(kOfferCount, kContainerChildren)) : nullptr, true);
  engine().mediation().ShowInterstitial(texts::SupportPlacement());
  analytics().LogEvent(key, texts::AnalyticsValueParam(), 1);
}

void ADShow::OffEndPanel() {
  for (GameObject* panel : Enemies)
    if (Buff* buff = panel ? panel->GetComponent<Buff>() : nullptr)
      if (buff->WaitAds) buff->WaitAds = false;
  Show(PanelSupportGame, false);
}

// A panel in tester mode keeps its buttons: they grant without an
// advertisement, so a grant must not leave them waiting for one to load.
void ADShow::AdsDissable() { SetAdButtons(false); }

void ADShow::AdsEnable() { SetAdButtons(true); }

// Two keys with separate readers: Show_Interstitial checks the first before each offer, Start
// checks the second to keep the button off in later runs.
void ADShow::DisableAds() {
  Store& store = Prefs();
  store.SetInt(texts::KeyNoAds(), 1);
  store.SetInt(texts::KeyNoAdsTaken(), 1);
  if (DisableAdsButton) DisableAdsButton->interactable = false;
}

GameObject* ADShow::Offers() const { return PanelSupportGame ? PanelSupportGame->GetChild(0) : nullptr; }

// Changes the buttons alone; callers set CheckLoadAds themselves. The tester-mode exception
// applies only to switching off, so switching on reaches those panels too.
void ADShow::SetAdButtons(bool interactable) {
  for (GameObject* panel : Enemies) {
    const Buff* buff = panel ? panel->GetComponent<Buff>() : nullptr;
    if (!interactable && buff && buff->Cheats) continue;
    GameObject* group = panel::Part(panel, panel::kButtons);
    for (int i = 0; group && i < group->ChildCount(); ++i)
      if (Button* button = ButtonOf(group->GetChild(i))) button->interactable = interactable;
  }
}

}  // namespace clicker
