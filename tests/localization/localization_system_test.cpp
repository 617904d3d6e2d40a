// The language selector in the real game scene on the shipped assets: the
// first language, the language buttons, the menu's 27 texts and the scene's
// own; and outside the game scene.
#include "localization/localization_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "localization/localization_fixture.h"
#include "scenes/game_scene.h"

namespace clicker::testing_l10n {
namespace {

class LocalizationSystemTest : public LocalizationTest {
 protected:
  // The game scene as the game opens it, on a system set to `system`.
  void OpenGame(const std::string& system) {
    app = AppInfo{"1.0.0", system};
    engine = std::make_unique<Engine>(With(app));
    scene = &RegisterScenes(*engine);
    engine->LoadScene(texts::SceneGame());
    engine->StepFrames(1, 0.02);
  }
  // Presses a language button in the menu, which the top bar's settings button opens.
  bool PressLanguage(int i) {
    if (!scene->menu.menu->activeSelf()) scene->menu.settingsButton->Click();
    return scene->menu.languageButtons[i]->Click();
  }
  LocalizationSystem& selector() { return *scene->menu.localization; }
  std::vector<std::string> Menu() {
    std::vector<std::string> shown;
    for (clicker::Text* t : selector().TMenu) shown.push_back(t->text);
    return shown;
  }
  // The menu's texts as the dictionary has them in `language`.
  static std::vector<std::string> Expected(const std::string& language) {
    std::vector<std::string> texts;
    for (texts::PlainText key : LocalizationSystem::MenuKeys()) texts.push_back(Text(language, key()).value_or("?"));
    texts[4] = texts::LocMenuPrefixA() + texts[4];
    texts[5] = texts::LocMenuPrefixB() + texts[5];
    return texts;
  }
  std::string Shown(GameObject* root, const char* path) {
    return root->Find(path)->GetComponent<clicker::Text>()->text;
  }

  const GameSceneRefs* scene = nullptr;
};

TEST_F(LocalizationSystemTest, FirstStartOnARussianSystemFillsTheMenuAndTheSceneInRussianWithOneLoad) {
  OpenGame("ru");
  EXPECT_EQ(store().GetString(texts::KeyLanguage()), texts::LocSecondLanguage());
  EXPECT_EQ(L::NowLanguage.get(), texts::LocSecondLanguage());
  EXPECT_EQ(Loads(), 1);
  ASSERT_EQ(selector().TMenu.size(), 27u);
  EXPECT_EQ(Menu(), Expected("Russian"));
  EXPECT_EQ(Menu()[1], "Настройки");
  // The rest of the screen follows: level titles with their number, buttons,
  // covers, the support panel.
  // Levels are counted from 1 on the screen.
  EXPECT_EQ(Shown(scene->panels[2], "Info/Title"), "Золотая шахта 3");
  EXPECT_EQ(Shown(scene->panels[3], "Picture/Title"), "Логово чудовища 4");
  EXPECT_EQ(Shown(scene->panels[0], "Buttons/PlusGold/Label"), "+Золото за тап");
  EXPECT_EQ(Shown(scene->panels[1], "LockCover/Label"), "Заперто");
  EXPECT_EQ(Shown(scene->supportPanel, "Close/Label"), "Закрыть");
}

TEST_F(LocalizationSystemTest, TheStoredLanguageWinsOverTheSystemsAndAnEnglishSystemGetsEnglish) {
  OpenGame("de");
  EXPECT_EQ(store().GetString(texts::KeyLanguage()), texts::LocDefaultLanguage());
  EXPECT_EQ(Menu(), Expected("English"));
  // The default language's texts are the scene's built-in ones.
  EXPECT_EQ(Shown(scene->panels[0], "Info/Title"), texts::LevelTitleGold(1));
  EXPECT_EQ(Shown(scene->panels[0], "Picture/Hint"), texts::TapHint());
}

TEST_F(LocalizationSystemTest, TheStoredLanguagesButtonChangesNothingAndLogsNothing) {
  OpenGame("en");
  const std::vector<std::string> before = Menu();
  scene->menu.settingsButton->Click();
  const size_t lines = log.Lines().size();
  EXPECT_TRUE(PressLanguage(0));
  EXPECT_EQ(log.Lines().size(), lines);
  EXPECT_EQ(store().GetString(texts::KeyLanguage()), texts::LocDefaultLanguage());
  EXPECT_EQ(Menu(), before);
}

TEST_F(LocalizationSystemTest, AnotherLanguagesButtonStoresItAndRefreshesEveryTextWithoutAReload) {
  OpenGame("en");
  PressLanguage(2);
  EXPECT_EQ(store().GetString(texts::KeyLanguage()), texts::LocThirdLanguage());
  EXPECT_EQ(L::NowLanguage.get(), texts::LocThirdLanguage());
  EXPECT_EQ(Menu(), Expected("Spanish"));
  EXPECT_EQ(Shown(scene->panels[4], "Info/Title"), "Mina de oro 5");
  EXPECT_EQ(Loads(), 1) << "the dictionary is loaded once per run";
  EXPECT_TRUE(Logged(LogLevel::Info, texts::LocSetNewLangLog(texts::LocThirdLanguage())));

  PressLanguage(1);
  EXPECT_EQ(Menu(), Expected("Russian"));
  EXPECT_EQ(Loads(), 1);
}

// Exactly one language button looks different from the others: the one in use.
TEST_F(LocalizationSystemTest, TheLanguageInUseIsMarkedInTheMenu) {
  OpenGame("ru");
  auto marked = [this] {
    std::vector<int> odd;
    std::vector<Color> colors;
    for (Button* b : scene->menu.languageButtons) colors.push_back(b->gameObject().GetComponent<Image>()->color);
    for (int i = 0; i < 3; ++i)
      if (std::count(colors.begin(), colors.end(), colors[i]) == 1) odd.push_back(i);
    return odd;
  };
  scene->menu.settingsButton->Click();
  engine->StepFrames(1, 0.02);
  EXPECT_EQ(marked(), std::vector<int>{1});
  for (int i : {2, 0}) {
    PressLanguage(i);
    engine->StepFrames(1, 0.02);
    EXPECT_EQ(marked(), std::vector<int>{i});
  }
}

TEST_F(LocalizationSystemTest, TheOfferHeadingShowsTwiceUnderItsPrefixesAndTheRepeatedTextsAreOne) {
  OpenGame("ru");
  const std::vector<std::string> menu = Menu();
  EXPECT_EQ(menu[4], "★ Играть без рекламы");
  EXPECT_EQ(menu[5], "♪ Играть без рекламы");
  for (int i : {19, 20, 21}) EXPECT_EQ(menu[i], "Без рекламы") << i;
  for (int i : {22, 23, 24, 25}) EXPECT_EQ(menu[i], "Закрыть") << i;
  // Entry 19 is the top bar's own no-ads button.
  EXPECT_EQ(scene->disableAdsButton->gameObject().Find("Label")->GetComponent<clicker::Text>()->text, "Без рекламы");
}

TEST_F(LocalizationSystemTest, AKeyMissingInTheLanguageEndsTheRefreshThereAndTheGameGoesOn) {
  OpenGame("en");
  // Russian lacks the fourth key (an asset of English alone has it): the
  // first three entries switch, the rest stay English.
  std::string both = "key,English,Russian\n", english = "key,English\n";
  const auto& keys = LocalizationSystem::MenuKeys();
  std::set<std::string> listed;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (!listed.insert(keys[i]()).second) continue;  // a repeated entry's key is in already
    if (i == 3)
      english += keys[i]() + ",E3\n";
    else
      both += keys[i]() + ",E" + std::to_string(i) + ",R" + std::to_string(i) + "\n";
  }
  UseAssets({{"a.csv", both}, {"b.csv", english}});
  L::ReadDefault();
  const std::vector<std::string> before = Menu();
  PressLanguage(1);
  const std::vector<std::string> after = Menu();
  EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 3), (std::vector<std::string>{"R0", "R1", "R2"}));
  EXPECT_EQ(std::vector<std::string>(after.begin() + 3, after.end()),
            std::vector<std::string>(before.begin() + 3, before.end()));
  EXPECT_EQ(store().GetString(texts::KeyLanguage()), texts::LocSecondLanguage());
}

TEST_F(LocalizationSystemTest, OutsideTheGameSceneSetLangSwitchesAndLoadsButTouchesNoText) {
  engine->RegisterScene("Elsewhere", 5, [](Engine& e) {
    auto& selector = e.CreateObject("Selector").AddComponent<LocalizationSystem>();
    for (int i = 0; i < 27; ++i) selector.TMenu.push_back(&e.CreateObject("T").AddComponent<clicker::Text>());
    for (clicker::Text* t : selector.TMenu) t->text = "unchanged";
  });
  engine->LoadScene("Elsewhere");
  engine->StepFrames(1, 0.02);
  auto* selector = engine->FindObjectOfType<LocalizationSystem>();
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(Loads(), 1);
  selector->SetLang(texts::LocSecondLanguage());
  EXPECT_EQ(L::NowLanguage.get(), texts::LocSecondLanguage());
  EXPECT_EQ(Loads(), 1);
  for (clicker::Text* t : selector->TMenu) EXPECT_EQ(t->text, "unchanged");
  EXPECT_TRUE(Logged(LogLevel::Info, texts::LocSetLangLog(texts::LocSecondLanguage())));
}

}  // namespace
}  // namespace clicker::testing_l10n
