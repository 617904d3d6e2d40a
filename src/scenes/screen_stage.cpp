/*
 * Brings the running game into the state that a --stage run asks for, then stays idle. A stage
 * that needs a save has it written to the store and marked there, and the game scene is loaded
 * again, so that the component in the reloaded scene finds the mark and goes on. Update is tried
 * every frame: a branch that has to wait returns early, and one that is finished falls through to
 * done_, so a stage is set up once.
 */
#include "scenes/screen_stage.h"

#include "ads/ad_show.h"
#include "core/buff.h"
#include "engine/engine.h"
#include "engine/mediation.h"
#include "engine/ui/button.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "payout/pay_enter.h"
#include "payout/promo_code.h"
#include "payout/report_cipher.h"
#include "store/store.h"
#include "text/texts.h"
#include "ui/stats_screen.h"

namespace clicker {

namespace {

// The values each staged save holds, set before the scene is loaded again.
void FillSave(StageName stage, Store& store) {
  // Only the keys named for the stage are written; any other key keeps what the store holds.
  // kGrant has no branch here, so its reload brings just the two keys that Prepared sets.
  auto set = [&store](const std::string& key, int value) { store.SetInt(key, value); };
  if (stage == StageName::kButtonsWait) {
    set(texts::KeyAdWatchedPlusGold(0), 2);
    set(texts::KeyAdWatchedMinusSec(0), 1);
  } else if (stage == StageName::kLair || stage == StageName::kDefeated) {
    set(texts::KeyCurrentLevel(), 1);
    set(texts::KeyCoins(), 18'450);
    set(texts::KeyAdWatchedPlusGold(0), 2);
    set(texts::KeyAdWatchedPlusGoldAuto(0), 2);
    set(texts::KeyAdWatchedMinusSec(0), 1);
    set(texts::KeyAdWatchedPlusDamage(1), 3);
    set(texts::KeyAdWatchedMinusHealth(1), 20);
    // Four hits of 8 from the start: the fourth leaves it at 0.
    set(texts::KeyEnemyHealth(1), stage == StageName::kLair ? 150'000 : 30);
  } else if (stage == StageName::kBigNumbers) {
    set(texts::KeyCurrentLevel(), 1);
    set(texts::KeyCoins(), 123'456'789);
    set(texts::KeyAdWatchedPlusGold(0), 2'147'483'647);
    set(texts::KeyAdWatchedPlusGoldAuto(0), 2'147'483'647);
    set(texts::KeyAdWatchedMinusSec(0), 2'147'483'647);
    set(texts::KeyAdWatchedPlusDamage(1), 2'147'483'647);
    set(texts::KeyEnemyHealth(1), 2'147'483'647);
  } else if (stage == StageName::kStatistics) {
    set(texts::KeyCurrentLevel(), 5);
    set(texts::KeyCoins(), 1'284'310);
    set(texts::KeyTimePlayed(), 3 * 3600 + 12 * 60 + 9);
    set(texts::KeyLaunchCount(), 42);
    set(texts::KeyAdWatchedPlusGold(0), 12);
    set(texts::KeyAdWatchedPlusGoldAuto(0), 9);
    set(texts::KeyAdWatchedPlusDamage(1), 14);
    set(texts::KeyAdWatchedPlusGold(2), 11);
    set(texts::KeyAdWatchedMinusSec(2), 6);
    // The loop doubles the index: 18'240 goes to level 0, 9'875 to level 2 and 4'410 to level 4,
    // while levels 6, 8 and 10 get an explicit 0.
    const int taps[] = {18'240, 9'875, 4'410, 0, 0, 0};
    for (int i = 0; i < 6; ++i) set(texts::KeyLevelClicks(2 * i), taps[i]);
  }
}

}  // namespace

bool ScreenStage::Prepared() {
  if (!FillsSave(stage)) return true;
  Store& store = Prefs();
  const std::string& key = texts::KeyStageFilled();
  // The mark is kept in the store because done_ belongs to one component only. Without it, each
  // load would fill the save and ask for another load, without end. It names no stage, so a marked
  // save is taken as it stands.
  if (store.GetInt(key, 0) == 1) return true;
  FillSave(stage, store);
  store.SetInt(key, 1);
  // The scene that loads again is still the player's first start: no offer window.
  store.SetInt(texts::KeyOfferArmed(), 0);
  engine().LoadScene(texts::SceneGame());
  return false;
}

void ScreenStage::Update() {
  if (done_) return;
  if (started_ < 0) {
    if (!Prepared()) {
      // The reload is already asked for, so this component must neither ask again nor stage
      // anything.
      done_ = true;
      return;
    }
    // The clock starts after the save step, so the two seconds of kGrant are not used up before
    // the reload.
    started_ = engine().time();
  }
  const double age = engine().time() - started_;
  if (stage == StageName::kButtonsWait) {
    // Right after a grant: the gate shut, 3 s of its 15 counted.
    ADShow* show = ADShow::Instance;
    if (!show || !show->CheckLoadAds) return;
    show->AdsDissable();
    show->CheckLoadAds = false;
    // 15 - 3.2 leaves 11.8 s, the 12 s left that the stage table speaks of.
    show->ValueWait = 3.2f;
  } else if (stage == StageName::kGrant) {
    if (age < 2.0 || !level0) return;
    // Tester mode goes on before the press, so that the grant already runs under it.
    level0->Cheats = true;
    level0->ShowAdsBtnF_PlusGold();
  } else if (stage == StageName::kStatistics) {
    if (!stats) return;
    stats->Open();
  } else if (stage == StageName::kSupportPanel) {
    // Readiness is asked again each frame, however long the interstitial takes to load.
    if (!engine().mediation().IsInterstitialReady()) return;
    if (ADShow::Instance) ADShow::Instance->Show_Interstitial();
  } else if (stage == StageName::kNoAdvertisement) {
    if (level0) level0->Btn_WatchAds();
  } else if (stage == StageName::kGemPanel || stage == StageName::kGemDetails) {
    if (!gem.gemButton) return;
    gem.gemButton->Click();
    if (stage == StageName::kGemDetails && gem.promoCode) {
      PromoCode& promo = *gem.promoCode;
      promo.Details->SetActive(true);
      promo.tEmail->SetText(texts::StageEmail());
      promo.tPayment->SetText(texts::StagePayment());
      promo.tPaySystem->SetValue(1);
      promo.tPaySystem->expanded = true;
    }
  } else if (stage == StageName::kDecoderReports) {
    if (!decoder || !decoder->EnterText) return;
    const std::string& end = payout::ReportEndMarker();
    // Each report is encrypted by itself, with the decoder's own password, and closed by the end
    // marker.
    decoder->EnterText->SetText(payout::EncryptReport(texts::StageReport(1, 1250), password) + end + "\n" +
                                payout::EncryptReport(texts::StageReport(2, 980), password) + end);
    decoder->LoadText();
  } else if (stage == StageName::kDecoderLong) {
    // More reports than the list shows at once: it scrolls, and says so.
    if (!decoder || !decoder->EnterText) return;
    std::string list;
    for (int n = 1; n <= 5; ++n)
      list += payout::EncryptReport(texts::StageReport(n, 700 + 130 * n), password) + payout::ReportEndMarker() + "\n";
    decoder->EnterText->SetText(list);
    decoder->LoadText();
  }
  // Stages without a branch above, such as kLair and kBigNumbers, get here on their first pass:
  // their save does all the work.
  done_ = true;
}

ExtraFlag StageFlag(StageName& stage) {
  // An unknown name returns the refusal text and leaves `stage` as it was; an empty string means
  // the value was taken. `stage` is held by reference and must outlive the flag.
  return {.name = "--stage", .value_name = "NAME", .take = [&stage](const std::string& value) {
            const std::optional<StageName> named = ParseStageName(value);
            if (!named) return texts::SettingsExpectOneOf(StageNameList());
            stage = *named;
            return std::string();
          }};
}

}  // namespace clicker
