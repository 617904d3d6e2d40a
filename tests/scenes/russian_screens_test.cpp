// In Russian the screens a player meets first speak Russian: the start
// screen with its no-internet popup, the gem panel with its details and
// promo-code panels, an advertisement card and a notification. Read off the layout, as
// drawn; names, codes and numbers aside.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/log.h"
#include "core/game_fixture.h"
#include "core/level_panel.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "localization/localization_keys.h"
#include "localization/localization_manager.h"
#include "online/app_remote_config.h"
#include "payout/promo_code.h"
#include "scenes/gem_panel.h"
#include "services/ad_presenter.h"
#include "ui/sys_notification.h"
#include "ui/ui_gem.h"

namespace clicker::testing_game {
namespace {

// Words that stay as they are in every language.
const std::set<std::string> kNames = {"Orvanel", "Tap", "IBAN", "PayPal", "Wise", "Payoneer"};

class RussianScreens : public GameTest {
 protected:
  void SetUp() override {
    Install();
    store.SetString(texts::KeyLanguage(), texts::LocSecondLanguage());
  }
  // Latin-letter words of every text drawn now under `root` (placeholders
  // of empty fields included), with the text they were found in; an e-mail
  // address is a name.
  std::vector<std::string> LatinWords(const GameObject* root) {
    Layout layout;
    layout.Build(*engine);
    static const std::regex latin(R"([A-Za-z]{2,})");
    std::vector<std::string> found;
    for (const LayoutNode& node : layout.nodes()) {
      if (!node.Visible() || !node.object->activeInHierarchy() || !Under(node.object, root)) continue;
      std::string shown;
      if (auto* field = node.object->GetComponent<InputField>(); field && field->text().empty())
        shown = field->placeholder;
      else if (auto* text = node.object->GetComponent<Text>())
        shown = text->text;
      if (shown.find('@') != std::string::npos) continue;
      for (std::sregex_iterator it(shown.begin(), shown.end(), latin), end; it != end; ++it)
        if (!kNames.count(it->str())) found.push_back(it->str() + " in \"" + shown + "\"");
    }
    return found;
  }
  static bool Under(const GameObject* object, const GameObject* root) {
    for (; object; object = object->parent())
      if (object == root) return true;
    return false;
  }
  GameObject* Root(const char* name) {
    for (const auto& root : engine->roots())
      if (root->name() == name) return root.get();
    return nullptr;
  }
};

TEST_F(RussianScreens, TheStartScreenAndItsNoInternetPopup) {
  Launch();
  engine->LoadScene(texts::SceneStart());
  engine->StepFrames(2, 0.02);
  ASSERT_EQ(LocalizationManager::NowLanguage.get(), texts::LocSecondLanguage());
  GameObject* start = Root("StartCanvas");
  GameObject* gate = Root("InternetAccess");
  ASSERT_TRUE(start && gate);
  EXPECT_EQ(LatinWords(start), std::vector<std::string>{});
  EXPECT_EQ(LatinWords(gate), std::vector<std::string>{}) << "the loading card";
  // The version line, as the configuration writes it once online (the
  // account line is the cloud's, tested with its server).
  ASSERT_NE(AppRemoteConfig::Instance.get(), nullptr);
  AppRemoteConfig::Instance->FakeStart();
  Step(1);
  GameObject* version = gate->Find("PoppupLoading/Footer/Version");
  ASSERT_TRUE(version);
  EXPECT_NE(version->GetComponent<Text>()->text, "");
  EXPECT_EQ(LatinWords(version), std::vector<std::string>{});
  // The popups as a failed test and a newer version show them.
  for (const char* popup : {"PopupNoInternet", "UpdatePanel"}) {
    GameObject* shown = gate->Find(popup);
    ASSERT_TRUE(shown) << popup;
    shown->SetActive(true);
    Step(1);
    EXPECT_EQ(LatinWords(shown), std::vector<std::string>{}) << popup;
    shown->SetActive(false);
  }
}

TEST_F(RussianScreens, TheGemPanelItsDetailsAndPromoCodePanels) {
  LaunchAndStart();
  ASSERT_TRUE(scene.gem.gemButton->Click());
  engine->Advance(UIGem::kLockSeconds + 0.05, 0.02);
  ASSERT_TRUE(scene.gem.opener->OpenUI);
  EXPECT_EQ(LatinWords(scene.gem.root), std::vector<std::string>{});
  scene.gem.promoCode->OpenDetails();
  Step(1);
  EXPECT_EQ(LatinWords(scene.gem.root), std::vector<std::string>{});
  scene.gem.promoCode->OpenDetails();
  scene.gem.promoCode->OpenCode();
  Step(1);
  EXPECT_EQ(LatinWords(scene.gem.root), std::vector<std::string>{});
}

TEST_F(RussianScreens, AnAdvertisementCard) {
  adOptions.load_delay = 0;
  adOptions.fill_rate = 1;
  LaunchAndStart();
  engine->Advance(1);
  AdButton(0, panel::kPlusGold).Click();
  Step(1);
  ASSERT_NE(ads->Showing(), AdShowing::None);
  EXPECT_EQ(LatinWords(&scene.adPresenter->gameObject()), std::vector<std::string>{});
}

// The lairs name their creatures in Russian, and again in English once the
// player picks it.
TEST_F(RussianScreens, TheLairsNameTheirCreatures) {
  LaunchAndStart();
  for (int level = 1; level < kLevelCount; level += 2) {
    GameObject* name = part(level, panel::kCreatureName);
    ASSERT_TRUE(name);
    EXPECT_NE(name->GetComponent<Text>()->text, "") << level;
    EXPECT_EQ(LatinWords(name), std::vector<std::string>{}) << level;
  }
  LocalizationManager::NowLanguage = texts::LocDefaultLanguage();
  Step(1);
  const std::string english = label(1, panel::kCreatureName);
  EXPECT_NE(texts::RosterNames().find(english), std::string::npos) << english;
}

// The list of payment systems speaks Russian; what is saved, and later sent,
// is the system's English name.
TEST_F(RussianScreens, ThePaymentSystemsListAndTheSavedName) {
  LaunchAndStart();
  PromoCode& promo = *scene.gem.promoCode;
  ASSERT_TRUE(promo.tPaySystem);
  const std::vector<std::string>& shown = promo.tPaySystem->options;
  const auto bank = std::find(shown.begin(), shown.end(), "Банковский перевод");
  ASSERT_NE(bank, shown.end());
  promo.tEmail->SetText("ana@example.org");
  promo.tPaySystem->SetValue(static_cast<int>(bank - shown.begin()));
  promo.tPayment->SetText("DE89 3704 0044");
  promo.SaveP();
  EXPECT_EQ(store.GetString(texts::KeyPaySystemName()), texts::PayBankTransfer());
}

// Every notice the panel knows, and the formats through a promo code's
// messages: the title and the message in Russian, the typed code aside.
TEST_F(RussianScreens, ANotification) {
  RecordingLogSink log;
  ScopedLogSink scoped_log{log};
  LaunchAndStart();
  SysNotification* notice = SysNotification::Instance;
  ASSERT_NE(notice, nullptr);
  for (const localization_keys::Worded& w : localization_keys::Notices()) {
    notice->SetText(w.built());
    Step(1);
    EXPECT_EQ(LatinWords(notice->PaneNotification), std::vector<std::string>{}) << w.built();
    EXPECT_TRUE(log.Contains(w.built())) << "the log keeps the English";
  }
  auto& config = engine->CreateObject("AppRemoteConfig").AddComponent<AppRemoteConfig>();
  Step(1);
  ASSERT_EQ(AppRemoteConfig::Instance.get(), &config);
  config.PromoCode = {{"Orvanel", 5'000, "coin", ""}};
  PromoCode& promo = *scene.gem.promoCode;
  for (const char* typed : {"Orvanel", "Orvanel", "Tap"}) {
    promo.promocodeEnter->SetText(typed);
    promo.CheckCode();
    Step(1);
    EXPECT_EQ(LatinWords(notice->PaneNotification), std::vector<std::string>{}) << notice->tMain->text;
  }
  EXPECT_EQ(notice->tMain->text, "Код «Tap» не найден.");
  // The no-ads action's notice: shown in Russian, logged in English.
  ASSERT_TRUE(scene.disableAdsButton);
  scene.disableAdsButton->Click();
  Step(1);
  EXPECT_EQ(notice->tTitle->text, "Без рекламы");
  EXPECT_EQ(LatinWords(notice->PaneNotification), std::vector<std::string>{}) << notice->tMain->text;
  EXPECT_TRUE(log.Contains(texts::NotificationShown(texts::NoAdsNoticeTitle(), texts::NoAdsNoticeBody())));
  EXPECT_TRUE(log.Contains("Code 'Orvanel' redeemed: +5000 coins added!"));
}

}  // namespace
}  // namespace clicker::testing_game
