/*
 * Draws a level panel from the buff, the stored level and the advertisement gate, using seen_ as a
 * snapshot of what was last drawn so that unchanged values cost no redraw. Update takes the gold
 * or the enemy branch by Buff->Pair and then refreshes the wait pills; a new language or stored
 * level forces the branch to redraw. Grants and presses on grey buttons arrive through callbacks
 * hooked up in Start. A grant is measured against seen_, so seen_ must keep the old values until
 * the next Update.
 */
#include "ui/level_panel_view.h"

#include <algorithm>
#include <cmath>

#include "ads/ad_show.h"
#include "core/buff_tables.h"
#include "core/level_system.h"
#include "core/user_data.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/mediation.h"
#include "engine/ui/animation.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "store/store.h"
#include "ui/feel_text.h"
#include "ui/number_format.h"
#include "ui/toast.h"

namespace clicker {

using feel::Tr;
namespace n = numbers;

namespace {

// A null label is skipped, so a panel can leave unset the ones it does not have.
void SetText(Text* label, std::string text) {
  if (label && label->text != text) label->text = std::move(text);
}

void Show(GameObject* obj, bool on) {
  if (obj && obj->activeSelf() != on) obj->SetActive(on);
}

// A bar's fill as a share of its full width; an empty share draws nothing.
void SetFill(GameObject* fill, float share, float width) {
  if (!fill) return;
  // A share that is not finite counts as empty; clamp alone would let NaN through to the width.
  share = std::clamp(std::isfinite(share) ? share : 0.0f, 0.0f, 1.0f);
  const float w = std::round(width * share);
  if (fill->transform().size.x != w) fill->transform().size.x = w;
  // A fill that rounds to less than one pixel is hidden: at width 620 a share of 0.0005 is 0.31,
  // which rounds to 0.
  Show(fill, w >= 1);
}

// Without a gate the answer is -1; callers treat 0 and above as a rest still running.
int RestLeft(const ADShow* show) { return show ? show->GateSecondsLeft() : -1; }

}  // namespace

void LevelPanelView::Start() {
  if (Buff) {
    // The callback holds the component's id and looks it up on each call, so it does not depend on
    // this view still existing when the buff grants something.
    const uint64_t self = id();
    Engine* e = &engine();
    Buff->OnGranted = [e, self](AdBuffKind kind) {
      if (auto* view = dynamic_cast<LevelPanelView*>(e->FindComponent(self))) view->ShowGrant(kind);
    };
  }
  for (size_t i = 0; i < AdButtons.size(); ++i)
    if (Button* button = AdButtons[i]) {
      const uint64_t self = id();
      Engine* e = &engine();
      button->AddRefusedListener([e, self, i] {
        if (auto* view = dynamic_cast<LevelPanelView*>(e->FindComponent(self)))
          view->ExplainGreyButton(static_cast<int>(i));
      });
    }
}

void LevelPanelView::Update() {
  if (!Buff) return;
  const std::string& language = LocalizationManager::NowLanguage;
  const bool relabel = first_ || seen_.language != language;
  if (relabel) {
    seen_.language = language;
    ShowCovers();
  }
  const int open = stored_level_.Get(Prefs(), texts::KeyCurrentLevel(), 0);
  // The stored level decides whether a quota counts as met and what a lair's estimate says, so a
  // change in it must redraw even if the buff's values stand still.
  const bool force = relabel || open != seen_.open;
  seen_.open = open;
  if (Buff->Pair)
    ShowEnemy(force);
  else
    ShowGold(force);
  ShowWait();
  // Cleared only after a full pass: until then ShowEnemy must not celebrate an old defeat, and
  // ShowGrant has no earlier values to compare with.
  first_ = false;
}

void LevelPanelView::ShowGold(bool force) {
  const class Buff& b = *Buff;
  if (!force && b.Gold == seen_.gold && b.GoldAuto == seen_.goldAuto && b.Sec == seen_.sec &&
      b.ValueWatchAds == seen_.watched)
    return;
  seen_.gold = b.Gold;
  seen_.goldAuto = b.GoldAuto;
  seen_.sec = b.Sec;
  seen_.watched = b.ValueWatchAds;
  SetText(StatValues[0], n::Fitted(b.Gold, 7));
  SetText(StatValues[1], n::Fitted(b.GoldAuto, 7));
  SetText(StatValues[2], Tr(texts::FeelKeyStatPeriodValue, n::Decimal(b.Sec)));
  const auto quota = buffs::Quota(Level);
  Show(QuotaBar, quota.has_value());
  if (!quota) return;
  // Once a later level is open the quota counts as met, whatever the counter says.
  const bool met = b.ValueWatchAds >= *quota || seen_.open > Level;
  // The casts keep the fraction: 3 of 12 is 0.25, a fill of 155 pixels, where integer division
  // would give 0.
  SetFill(QuotaFill, met ? 1.0f : static_cast<float>(b.ValueWatchAds) / static_cast<float>(*quota), kBarWidth);
  SetText(QuotaCaption, met ? Tr(texts::FeelKeyQuotaDone, n::Fitted(b.ValueWatchAds, 7))
                            : Tr(texts::FeelKeyQuotaCaption, n::Fitted(b.ValueWatchAds, 7), n::Grouped(*quota)));
}

// Finds the full health by level number; a level not in the table gives 0, which ShowEnemy draws
// as an empty bar instead of dividing by it.
int LevelPanelView::FullHealth() const {
  for (int i = 0; i < 6; ++i)
    if (UserData::kEnemyLevels[i] == Level) return UserData::kEnemyFullHealth[i];
  return 0;
}

void LevelPanelView::ShowEnemy(bool force) {
  const class Buff& b = *Buff;
  // Zero health alone is no defeat; the stored level must also have reached this lair.
  const bool beaten = b.Health <= 0 && seen_.open >= Level;
  if (!force && b.Health == seen_.health && b.Damage == seen_.damage && beaten == seen_.beaten) return;
  // Compared before seen_.beaten is overwritten, so the celebration runs only on the change to
  // beaten, not for a lair already beaten at the first pass.
  const bool fell = beaten && !seen_.beaten && !first_;
  seen_.health = b.Health;
  seen_.damage = b.Damage;
  seen_.beaten = beaten;
  const int full = FullHealth();
  SetFill(HealthFill, full > 0 ? static_cast<float>(b.Health) / static_cast<float>(full) : 0.0f, kBarWidth);
  SetText(HealthText, Tr(texts::FeelKeyLairHealth, n::Grouped(std::max(b.Health, 0)), n::Grouped(full)));
  SetText(Rate, Tr(texts::FeelKeyLairDamage, n::Fitted(b.Damage, 7)));
  std::string estimate;
  // The estimate divides health by damage and rounds up, one hit to a second: 100 health at 30
  // damage is (100 + 29) / 30 = 4. The sum is 64-bit so that large values cannot overflow an int.
  // With no damage, or no health left, the text stays empty.
  if (seen_.open < Level)
    estimate = Tr(texts::FeelKeyLairWaiting);
  else if (b.Damage > 0 && b.Health > 0)
    estimate = Tr(texts::FeelKeyLairEstimate, n::Duration((static_cast<int64_t>(b.Health) + b.Damage - 1) / b.Damage));
  SetText(Estimate, estimate);
  Show(Defeated, beaten);
  // Level counts from 0 and the player from 1, so the next level is shown as Level + 2: beating
  // Level 1 announces 3.
  if (beaten)
    SetText(DefeatedPointer,
            Level < LevelSystem::kLastLevel ? Tr(texts::FeelKeyLairOpened, Level + 2) : Tr(texts::FeelKeyLairLast));
  if (fell && Confetti) {
    Show(Confetti, true);
    for (auto* animation : Confetti->GetComponentsInChildren<Animation>()) animation->Play();
    // Drops an end still pending from an earlier celebration, which would otherwise cut this one
    // short.
    CancelInvoke(&LevelPanelView::EndCelebration);
    Invoke(&LevelPanelView::EndCelebration, kCelebrationSeconds);
  }
}

void LevelPanelView::EndCelebration() { Show(Confetti, false); }

void LevelPanelView::ShowWait() {
  const int wait = Buff->Cheats ? -1 : RestLeft(ADShow::Instance);
  // seen_.wait starts at -2, so the first pass gets through even when there is no wait (-1) and
  // hides the pills.
  if (wait == seen_.wait) return;
  seen_.wait = wait;
  const std::string text = wait >= 0 ? Tr(texts::FeelKeyGateWait, wait) : std::string();
  for (size_t i = 0; i < WaitPills.size(); ++i) {
    Show(WaitPills[i], wait >= 0);
    if (i < WaitTexts.size()) SetText(WaitTexts[i], text);
  }
}

void LevelPanelView::ShowCovers() {
  if (Buff && Buff->Pair) {
    // A lair is opened by the quota of the level before it, Level - 1, whose place counted from
    // one is Level.
    const auto quota = buffs::Quota(Level - 1);
    SetText(CoverHints[0], Tr(texts::FeelKeyCoverNextHint, n::Grouped(quota.value_or(0)), Level));
    SetText(CoverHints[1], Tr(texts::FeelKeyCoverLockedHint, Level));
  } else if (Level > 0) {
    // Level is the stored number of this mine, and so the place of the lair above it.
    SetText(CoverHints[0], Tr(texts::FeelKeyCoverClosedHint, Level));
  }
}

void LevelPanelView::ExplainGreyButton(int) {
  if (!Toast || !Buff) return;
  const ADShow* show = ADShow::Instance;
  const Mediation& ads = engine().mediation();
  // The order picks the reason shown: a pause comes before a rest, and a rest before a lack of
  // advertisements. When none of these holds, the button is taken to be grey because its value is
  // at its limit.
  if (Buff->WaitAds)
    Toast->Show(Tr(texts::FeelKeyToastPaused));
  else if (const int wait = RestLeft(show); wait >= 0)
    Toast->Show(Tr(texts::FeelKeyToastWait, wait));
  else if (!ads.IsRewardedVideoAvailable() && !ads.IsInterstitialReady())
    Toast->Show(Tr(texts::FeelKeyToastNoAd));
  else
    Toast->Show(Tr(texts::FeelKeyToastMaxed));
}

void LevelPanelView::ShowGrant(AdBuffKind kind) {
  // Before the first pass seen_ still holds its -1 placeholders, which would show as a false
  // change.
  if (first_ || !Buff || !Grant) return;
  const class Buff& b = *Buff;
  std::string what, change;
  auto whole = [&](texts::PlainText key, int before, int after) {
    // The difference is taken in 64 bits; a grant that left the value as it was shows the maxed
    // text instead.
    what = after != before ? Tr(key, n::Fitted(static_cast<int64_t>(after) - before, 7)) : Tr(texts::FeelKeyToastMaxed);
    change = Tr(texts::FeelKeyGrantChange, n::Fitted(before, 7), n::Fitted(after, 7));
  };
  switch (kind) {
    case AdBuffKind::PlusGold: whole(texts::FeelKeyGrantPlusGold, seen_.gold, b.Gold); break;
    case AdBuffKind::PlusGoldAuto: whole(texts::FeelKeyGrantPlusGoldAuto, seen_.goldAuto, b.GoldAuto); break;
    case AdBuffKind::PlusDamage: whole(texts::FeelKeyGrantPlusDamage, seen_.damage, b.Damage); break;
    case AdBuffKind::MinusHealth:
      what = Tr(texts::FeelKeyGrantMinusHealth,
                n::Grouped(std::max<int64_t>(0, static_cast<int64_t>(seen_.health) - b.Health)));
      change = Tr(texts::FeelKeyGrantChange, n::Grouped(seen_.health), n::Grouped(std::max(b.Health, 0)));
      break;
    case AdBuffKind::MinusSec:
      // This value shrinks, so the gain is old minus new: from 1.5 to 1.25 shows 0.25.
      what = b.Sec != seen_.sec ? Tr(texts::FeelKeyGrantMinusSec, n::Decimal(seen_.sec - b.Sec))
                                : Tr(texts::FeelKeyToastMaxed);
      change = Tr(texts::FeelKeyGrantChange, Tr(texts::FeelKeyStatPeriodValue, n::Decimal(seen_.sec)),
                  Tr(texts::FeelKeyStatPeriodValue, n::Decimal(b.Sec)));
      break;
  }
  SetText(GrantWhat, what);
  SetText(GrantChange, change);
  Show(Grant, true);
  if (GrantAnimation) GrantAnimation->Play();
  // Restarts the hiding timer, so a second grant soon after the first still shows for its full
  // time.
  CancelInvoke(&LevelPanelView::EndGrant);
  Invoke(&LevelPanelView::EndGrant, kGrantSeconds);
}

void LevelPanelView::EndGrant() { Show(Grant, false); }

}  // namespace clicker
