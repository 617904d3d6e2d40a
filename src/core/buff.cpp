/*
 * Runs one level panel, either as a gold source or, when Pair is set, as the enemy to be beaten.
 * Awake finds the labels and derives the current values from grant counters in Prefs; after that
 * FixedUpdate pays idle gold, or HitEnemy wears down the health. Ad buttons go through
 * PressAdButton, and ApplyGrant recomputes the values a grant affects. Both roles can open the
 * next level: gold panels by reaching their ad quota, enemies by losing their health. WaitAds
 * pauses payments and hits alike.
 */
#include "core/buff.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

#include "ads/ad_initialize.h"
#include "ads/ad_show.h"
#include "base/random.h"
#include "core/buff_tables.h"
#include "core/level_panel.h"
#include "core/level_system.h"
#include "core/payout_hooks.h"
#include "core/user_data.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/mediation.h"
#include "engine/ui/animation.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "store/store.h"
#include "text/texts.h"
#include "ui/offset_animation.h"
#include "ui/sys_notification.h"

namespace clicker {

namespace {

// Grant counts come from the save and may be anything in the int range: their
// sum stops at its ends rather than overflowing.
int SaturatedSum(std::initializer_list<int> counts) {
  // Summing in int would overflow before the clamp could act.
  int64_t sum = 0;
  for (int n : counts) sum += n;
  return static_cast<int>(std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A missing object or component yields null, which SetText accepts, so a panel may lack a label.
Text* LabelOf(GameObject* obj) { return obj ? obj->GetComponent<Text>() : nullptr; }

void SetText(Text* label, std::string text) {
  if (label) label->text = std::move(text);
}

// Beaten look of one enemy layer: animation stopped, nearly invisible black.
void DarkenLayer(GameObject* layer, int alpha) {
  if (!layer) return;
  if (auto* animator = layer->GetComponent<Animator>()) {
    animator->SetEnabled(false);
    // The staggered start would switch it on again at its turn.
    if (GameObject* picture = layer->parent())
      if (auto* offset = picture->GetComponent<OffsetAnimation>()) offset->KeepStill(animator);
  }
  if (auto* image = layer->GetComponent<Image>()) image->color = Color::Rgb(0, 0, 0, alpha);
}

void Hide(GameObject* obj) {
  if (obj) obj->SetActive(false);
}

}  // namespace

// Rows are picked by the numeric value of kind, so their order must match the enum's; a new kind
// needs a row in the same place.
const AdBuffNames& AdBuffNamesOf(AdBuffKind kind) {
  static const AdBuffNames names[] = {
      {texts::PlusGoldTag, texts::KeyAdRequestsPlusGold, texts::KeyAdWatchedPlusGold},
      {texts::PlusGoldAutoTag, texts::KeyAdRequestsPlusGoldAuto, texts::KeyAdWatchedPlusGoldAuto},
      {texts::MinusSecTag, texts::KeyAdRequestsMinusSec, texts::KeyAdWatchedMinusSec},
      {texts::PlusDamageTag, texts::KeyAdRequestsPlusDamage, texts::KeyAdWatchedPlusDamage},
      {texts::MinusHealthTag, texts::KeyAdRequestsMinusHealth, texts::KeyAdWatchedMinusHealth},
  };
  return names[static_cast<size_t>(kind)];
}

// Damage must be set here, before Start can begin the hits. On a gold panel CheckAdsCount(0) may
// itself open the next level, so the stored level is read for Activate only afterwards.
void Buff::Awake() {
  ADInitialize = engine().FindObjectOfType<clicker::ADInitialize>();
  const GameObject* self = &gameObject();
  if (Pair) {
    TextInfo[0] = LabelOf(panel::Part(self, panel::kInfoDamage));
    TextInfo[1] = LabelOf(panel::Part(self, panel::kInfoNote));
    TextHealth = LabelOf(panel::Part(self, panel::kHealth));
    ShowHealth();
    CheckAdsCount(1);
  } else {
    TextInfo[0] = LabelOf(panel::Part(self, panel::kGoldPerTap));
    TextInfo[1] = LabelOf(panel::Part(self, panel::kIdleGold));
    TextInfo[2] = LabelOf(panel::Part(self, panel::kInterval));
    CheackAdWatchedCount();
    CheckAdsCount(0);
    if (StoredLevel() >= CurrentLevel) Activate = true;
  }
}

void Buff::Start() {
  if (!Pair) return;
  int stored = Prefs().GetInt(texts::KeyEnemyHealth(CurrentLevel), 0);
  Health = stored;
  ShowHealth();
  // Hits start at load only for an enemy with health left whose level is already open; otherwise
  // CheckAds on a linked gold panel starts them.
  if (stored >= 1 && StoredLevel() >= CurrentLevel) StartHitTimer();
  if (stored > 0) return;
  // Beaten at the highest open level: the run ended before the hit that
  // opens the next level (a quit in the second after the hit that left 0, a
  // cut below 0 while hits were paused). Nothing else would open it, so the
  // start does what that hit would have done.
  if (StoredLevel() == CurrentLevel)
    CheckEnemy();
  else
    CloseObj(&gameObject());
}

void Buff::FixedUpdate() {
  if (Pair || !Activate || WaitAds) return;
  ValueTime += kFixedDeltaTime;
  // Restart from 0 rather than carry the overshoot: payments land on whole steps.
  if (ValueTime >= Sec) {
    ValueTime = 0;
    if (UserData) UserData->CurrencyPlus(GoldAuto);
  }
}

// Has to keep the same guards and the same Sec test as FixedUpdate; a change to one needs the same
// change in the other.
int Buff::QuietFixedSteps() const {
  if (Pair || !Activate || WaitAds) return kQuietForever;
  return QuietStepsOf(ValueTime, [this](float t) { return t >= Sec; });
}

void Buff::StartHitTimer() { InvokeRepeating(&Buff::HitEnemy, 1, 1); }

void Buff::HitEnemy() {
  if (WaitAds || !Pair || !TextHealth) return;
  // Strictly less, so a hit that lands exactly on 0 leaves the closing to the next call. With
  // Damage 5, health 7 goes 2, then 0 and closes on the second call; health 10 goes 5, then 0, and
  // closes on the third.
  if (Health < Damage) {
    Health = 0;
    ShowHealth();
    StoreHealth();
    // Health is already 0 at this point, as CheckEnemy does nothing while it is positive.
    CheckEnemy();
    CancelInvoke(&Buff::HitEnemy);
    return;
  }
  Health -= Damage;
  ShowHealth();
  StoreHealth();
}

void Buff::CheckEnemy() {
  // The highest level whose opening this enemy may still cause.
  if (CurrentLevel < 1 || CurrentLevel > 11) return;
  // Odd levels keep their own number and even ones take the next: 4 and 5 both give 5. An enemy at
  // level 4 can therefore still open a level while the stored one is 4 or 5, but not at 6.
  const int bound = CurrentLevel % 2 == 1 ? CurrentLevel : CurrentLevel + 1;
  if (Health > 0) return;
  CloseObj(&gameObject());
  if (StoredLevel() > bound) return;  // the next level was opened already (a skip)
  OpenNextLevel();
  // Reached by levels 10 and 11, after the level has been opened, so the payout check runs against
  // the new state.
  if (bound == 11)
    if (auto* payout = engine().FindObjectOfType<PayoutAvailability>()) payout->CheckButton();
}

// Changes only the look of the panel; health and the stored level stay as they are. DarkenLayer
// and Hide both skip null parts.
void Buff::CloseObj(GameObject* obj) {
  if (!obj) return;
  DarkenLayer(panel::Part(obj, panel::kLayerBack), 9);
  DarkenLayer(panel::Part(obj, panel::kLayerFront), 22);
  Hide(panel::Part(obj, panel::kHealth));
  Hide(panel::Part(obj, panel::kHealthIcon));
  Hide(panel::Part(obj, panel::kButtons));
  Hide(panel::Part(obj, panel::kInfo));
}

// Neither updates the label nor closes the panel. A running hit timer does that once it finds 0
// below Damage, or Start does on the next load.
void Buff::SetZeroHP() {
  Health = 0;
  StoreHealth();
}

void Buff::CheackAdWatchedCount() {
  if (Pair)
    ValueWatchAds = SaturatedSum({Granted(texts::KeyAdWatchedPlusDamage), Granted(texts::KeyAdWatchedMinusHealth)});
  else
    ValueWatchAds = SaturatedSum({Granted(texts::KeyAdWatchedPlusGold), Granted(texts::KeyAdWatchedPlusGoldAuto),
                                  Granted(texts::KeyAdWatchedMinusSec)});
}

// ID 0 refreshes the gold values and 1 the damage. Values are worked out from the stored counters,
// not added to the old ones, so repeated calls don't stack a grant.
void Buff::CheckAdsCount(int ID) {
  CheackAdWatchedCount();
  if (ID == 0) {
    // Comes before the table lookup, so a reached quota counts even if GoldFor has no values for
    // this level.
    CheckAds();
    auto values = buffs::GoldFor(CurrentLevel, Granted(texts::KeyAdWatchedPlusGold),
                                 Granted(texts::KeyAdWatchedPlusGoldAuto), Granted(texts::KeyAdWatchedMinusSec));
    if (!values) return;
    Gold = values->Gold;
    GoldAuto = values->GoldAuto;
    Sec = values->Sec;
    // The button is only ever switched off here; nothing in this method turns it back on.
    if (values->goldCapped)
      if (Button* button = AdButton(panel::kPlusGold)) button->interactable = false;
    SetText(TextInfo[0], std::to_string(Gold) + texts::GoldPerTapSuffix());
    SetText(TextInfo[1], std::to_string(GoldAuto) + texts::IdleGoldSuffix());
    SetText(TextInfo[2], texts::IntervalPrefix() + buffs::FormatSeconds(Sec) + texts::IntervalSuffix());
    SetText(WatchCount, std::to_string(ValueWatchAds) + buffs::QuotaSuffix(CurrentLevel));
  } else if (ID == 1) {
    auto damage = buffs::DamageFor(CurrentLevel, Granted(texts::KeyAdWatchedPlusDamage));
    if (!damage) return;
    Damage = damage->Damage;
    if (damage->capped)
      if (Button* button = AdButton(panel::kPlusDamage)) button->interactable = false;
    SetText(TextInfo[0], std::to_string(Damage) + texts::DamageSuffix());
  }
}

void Buff::CheckAds() {
  auto quota = buffs::Quota(CurrentLevel);
  // A stored level above this one means the quota has already done its work, which keeps further
  // grants from opening more levels. Awake also gets here, so a quota met in the save takes effect
  // at load.
  if (!quota || StoredLevel() > CurrentLevel || ValueWatchAds < *quota) return;
  OpenNextLevel();
  if (LinkBuff_Down) LinkBuff_Down->StartHitTimer();
}

void Buff::CheckDmgEnemy() {
  bool tester = Prefs().GetInt(texts::KeyTesterMode(), 0) == 1;
  if (auto cut = buffs::HealthCut(CurrentLevel, tester)) {
    // In tester mode the counter already includes the present grant, so grant number
    // kMaxHealthCuts still cuts and the one after it only disables the button.
    if (Granted(texts::KeyAdWatchedMinusHealth) > buffs::kMaxHealthCuts) {
      if (Button* button = AdButton(panel::kMinusHealth)) button->interactable = false;
    } else {
      // May go below 0; the next hit then sets it to 0 and closes the enemy.
      Health -= *cut;
      StoreHealth();
    }
  }
  ShowHealth();
}

void Buff::ShowAdsBtnF_PlusGold() { PressAdButton(AdBuffKind::PlusGold); }
void Buff::ShowAdsBtnF_PlusGoldAuto() { PressAdButton(AdBuffKind::PlusGoldAuto); }
void Buff::ShowAdsBtnF_MinusSec() { PressAdButton(AdBuffKind::MinusSec); }
void Buff::ShowAdsBtnT_PlusDamage() { PressAdButton(AdBuffKind::PlusDamage); }
void Buff::ShowAdsBtnT_MinusHealth() { PressAdButton(AdBuffKind::MinusHealth); }

// Tester mode grants on the spot. Otherwise this records what was asked for and starts an ad, and
// the values stay unchanged here.
void Buff::PressAdButton(AdBuffKind kind) {
  const AdBuffNames& names = AdBuffNamesOf(kind);
  if (Cheats) {
    // Tester mode: granted at once, no advertisement needed.
    AddOne(names.requests);
    // Both counters are raised before ApplyGrant, which reads the granted one back from Prefs.
    AddOne(names.granted);
    ApplyGrant(kind);
    return;
  }
  ADShow* show = ADShow::Instance;
  if (!show || !show->CheckLoadAds) return;
  const Mediation& ads = engine().mediation();
  // PlusGold also makes do with an interstitial.
  if (!ads.IsRewardedVideoAvailable() && !(kind == AdBuffKind::PlusGold && ads.IsInterstitialReady())) return;
  // These are statics shared by all panels and hold one request at a time, so they are set before
  // an ad can start.
  clicker::ADInitialize::NameRewardAD = names.tag();
  clicker::ADInitialize::NameRewardADLevel = CurrentLevel;
  // Acts as a latch: further presses return early until it is set again.
  show->CheckLoadAds = false;
  AddOne(names.requests);
  Btn_WatchAds();
}

void Buff::Btn_WatchAds() {
  Mediation& ads = engine().mediation();
  // Readiness is sampled before any load is requested, and the choice below relies on these two
  // values.
  const bool interstitial = ads.IsInterstitialReady();
  if (!interstitial) ads.LoadInterstitial();
  const bool video = ads.IsRewardedVideoAvailable();
  if (!video) {
    ads.LoadRewardedVideo();
    if (!interstitial) {
      if (SysNotification* notice = SysNotification::Instance) notice->SetText(texts::NoAdvertisementMessage());
      return;
    }
  }
  const int r = random().Range(0, 3);
  // With both formats ready, r of 0 or 1 picks the interstitial and 2 the video, so two in three
  // are interstitials. With only one ready, either branch comes out at that one.
  const bool show_interstitial = r < 2 ? interstitial : !video;
  if (show_interstitial)
    ads.ShowInterstitial(texts::LevelBuffPlacement());
  else
    ads.ShowRewardedVideo(texts::LevelBuffPlacement());
}

void Buff::ApplyGrant(AdBuffKind kind) {
  switch (kind) {
    case AdBuffKind::PlusGold:
    case AdBuffKind::PlusGoldAuto:
    case AdBuffKind::MinusSec: CheckAdsCount(0); break;
    case AdBuffKind::PlusDamage: CheckAdsCount(1); break;
    case AdBuffKind::MinusHealth: CheckDmgEnemy(); break;
  }
  // Called last, so a listener sees the recomputed values.
  if (OnGranted) OnGranted(kind);
}

// Read from Prefs on each call because OpenNextLevel may change it midway; 0 when nothing is
// stored.
int Buff::StoredLevel() const { return Prefs().GetInt(texts::KeyCurrentLevel(), 0); }

int Buff::Granted(texts::NumberedText counter) const { return Prefs().GetInt(counter(CurrentLevel), 0); }

void Buff::AddOne(texts::NumberedText counter) {
  const std::string key = counter(CurrentLevel);
  AddSaturating(Prefs(), key);
}

// Null when the slot or its Button is missing, so callers test the result.
Button* Buff::AdButton(panel::ChildPath slot) const {
  GameObject* obj = panel::Part(&gameObject(), slot);
  return obj ? obj->GetComponent<Button>() : nullptr;
}

void Buff::ShowHealth() { SetText(TextHealth, std::to_string(Health)); }

void Buff::StoreHealth() { Prefs().SetInt(texts::KeyEnemyHealth(CurrentLevel), Health); }

void Buff::OpenNextLevel() {
  // Without a LevelSystem in the scene, no level is opened and the caller isn't told.
  if (auto* levels = engine().FindObjectOfType<LevelSystem>()) levels->OpenLevel();
}

}  // namespace clicker
