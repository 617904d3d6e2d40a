// The assets that ship with the game: they load cleanly, and every key the
// game looks up has a text in every language.
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "localization/localization_fixture.h"
#include "localization/localization_keys.h"

namespace clicker::testing_l10n {
namespace {

class ShippedAssets : public LocalizationTest {
 protected:
  void SetUp() override { L::ReadDefault(); }

  static std::vector<std::string> AllKeys() {
    std::vector<std::string> keys;
    for (auto list : {localization_keys::Menu(), localization_keys::Scene(), localization_keys::Feel(),
                      localization_keys::ScreenFormats(), localization_keys::NoticeFormats()})
      for (texts::PlainText key : list) keys.push_back(key());
    for (auto list : {localization_keys::Screens(), localization_keys::Notices()})
      for (const localization_keys::Worded& w : list) keys.push_back(w.key());
    return keys;
  }
  // The numbered placeholders of a text, as a set ("{0}", "{1}", ...).
  static std::set<std::string> Placeholders(const std::string& text) {
    static const std::regex numbered(R"(\{\d+\})");
    std::set<std::string> found;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), numbered); m != std::sregex_iterator(); ++m)
      found.insert(m->str());
    return found;
  }
};

TEST_F(ShippedAssets, LoadWithoutAWordInTheLogAndHoldTheBuiltInLanguages) {
  for (const auto& line : log.Lines()) EXPECT_NE(line.level, LogLevel::Warning) << line.text;
  EXPECT_TRUE(L::Dictionary.contains(texts::LocDefaultLanguage()));
  EXPECT_TRUE(L::Dictionary.contains(texts::LocSecondLanguage()));
  EXPECT_GE(L::Dictionary.size(), 3u);
}

TEST_F(ShippedAssets, EveryKeyHasATextInEveryLanguageWithTheSamePlaceholders) {
  const std::string& english = texts::LocDefaultLanguage();
  for (const auto& [language, unused] : L::Dictionary) {
    for (const std::string& key : AllKeys()) {
      SCOPED_TRACE(language + " / " + key);
      auto text = Text(language, key);
      ASSERT_TRUE(text.has_value());
      EXPECT_FALSE(text->empty());
      EXPECT_EQ(Placeholders(*text), Placeholders(*Text(english, key)));
    }
  }
}

// A screen built in English shows the fixed text as it stands, and the same
// words come back from the dictionary; another language has words of its own.
TEST_F(ShippedAssets, TheScreensEnglishIsTheirFixedTextAndTheOtherLanguagesTranslateIt) {
  for (const localization_keys::Worded& w : localization_keys::Screens()) {
    SCOPED_TRACE(w.key());
    EXPECT_EQ(Text(texts::LocDefaultLanguage(), w.key()), w.built());
    for (const char* other : {"Russian", "Spanish"}) EXPECT_NE(Text(other, w.key()), w.built()) << other;
  }
  // The formats' English reads as the fixed ones do, with {0}, {1} for the
  // numbers.
  const std::pair<texts::PlainText, std::string> formats[] = {
      {texts::ScreenKeyGemCount, texts::GemCount(7)},
      {texts::ScreenKeyAdCloseIn, texts::AdCardCloseIn(7)},
      {texts::ScreenKeyAdRewardIn, texts::AdCardRewardIn(7)},
      {texts::ScreenKeyVersion, texts::RemoteVersionLong("7", 7)},
      {texts::ScreenKeyUserId, texts::CloudUserIdLabel() + "7"},
  };
  ASSERT_EQ(std::size(formats), localization_keys::ScreenFormats().size());
  for (const auto& [key, english] : formats) {
    L::NowLanguage = texts::LocDefaultLanguage();
    EXPECT_EQ(L::Localize(key(), 7, 7), english);
  }
}

// Every creature of the roster has a name in each language: in English its
// own, in Russian one written in Cyrillic, each language's names all
// different.
TEST_F(ShippedAssets, EveryCreatureHasANameInEveryLanguage) {
  static const std::regex latin("[A-Za-z]");
  std::stringstream roster(texts::RosterNames());
  std::map<std::string, std::set<std::string>> names;
  int creatures = 0;
  for (std::string name; std::getline(roster, name, ',');) {
    SCOPED_TRACE(name);
    ++creatures;
    const std::string key = texts::CreatureKeyPrefix() + name;
    EXPECT_EQ(Text(texts::LocDefaultLanguage(), key), name);
    for (const auto& [language, unused] : L::Dictionary) {
      const auto shown = Text(language, key);
      ASSERT_TRUE(shown.has_value()) << language;
      names[language].insert(*shown);
    }
    EXPECT_FALSE(std::regex_search(*Text(texts::LocSecondLanguage(), key), latin));
  }
  EXPECT_EQ(creatures, 64);
  for (const auto& [language, shown] : names) EXPECT_EQ(shown.size(), 64u) << language;
}

// The notification's English entries are its fixed texts as they stand,
// the formats filled in reading as the fixed ones do.
TEST_F(ShippedAssets, TheNoticesEnglishIsTheirFixedTextAndTheOtherLanguagesTranslateIt) {
  for (const localization_keys::Worded& w : localization_keys::Notices()) {
    SCOPED_TRACE(w.key());
    EXPECT_EQ(Text(texts::LocDefaultLanguage(), w.key()), w.built());
    for (const char* other : {"Russian", "Spanish"}) EXPECT_NE(Text(other, w.key()), w.built()) << other;
  }
  const std::pair<texts::PlainText, std::string> formats[] = {
      {texts::NoticeKeyMoreAds, texts::PayMoreAds("7")},
      {texts::NoticeKeyCodeNotFound, texts::CodeNotFound("7")},
      {texts::NoticeKeyCodeUsed, texts::CodeAlreadyUsed("7")},
      {texts::NoticeKeyCodeRedeemed, texts::CodeRedeemed("7", 7)},
      {texts::NoticeKeyCodeTester, texts::CodeTesterMode("7")},
      {texts::NoticeKeyCodeTesterCoins, texts::CodeTesterModeCoins("7", 7)},
  };
  ASSERT_EQ(std::size(formats), localization_keys::NoticeFormats().size());
  L::NowLanguage = texts::LocDefaultLanguage();
  for (const auto& [key, english] : formats) EXPECT_EQ(L::Localize(key(), 7, 7), english) << key();
}

TEST_F(ShippedAssets, TheLevelTitlesTakeTheLevelInEveryLanguage) {
  for (const auto& [language, unused] : L::Dictionary) {
    SCOPED_TRACE(language);
    L::NowLanguage = language;
    EXPECT_NE(L::Localize(texts::SceneKeyGoldTitle(), 10).find("10"), std::string::npos);
    EXPECT_NE(L::Localize(texts::SceneKeyEnemyTitle(), 11).find("11"), std::string::npos);
  }
}

// Lengths the asset format and the menu's key table are built around.
TEST(LocalizationTexts, KeepTheirByteLengths) {
  const std::pair<texts::PlainText, size_t> fixed[] = {
      {texts::LocDefaultLanguage, 7},
      {texts::LocSecondLanguage, 7},
      {texts::LocFolder, 4},
      {texts::LocReadDefaultLog, 26},
      {texts::LocFirstLoadLog, 39},
      {texts::LocEmptyTextKeyPrefix, 16},
      {texts::LocMissingKeyPrefix, 25},
      {texts::LocMissingLanguagePrefix, 20},
      {texts::LocMarker, 9},
      {texts::LocLineSeparator, 1},
      {texts::LocEscapedQuote, 2},
      {texts::LocQuote, 1},
      {texts::LocCellSeparator, 1},
      {texts::LocCommaPlaceholder, 7},
      {texts::LocLineBreakPlaceholder, 9},
      {texts::LocQuotePlaceholder, 8},
      {texts::LocQuotedSpan, 10},
  };
  for (const auto& [text, bytes] : fixed) EXPECT_EQ(text().size(), bytes) << text();
  // The warning format as stored, with its one placeholder as {0}.
  EXPECT_EQ(texts::LocEmptyTextWarning("{0}").size(), 49u);

  const size_t menu_key_bytes[] = {9, 10, 10, 10, 12, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 12, 12, 12, 17, 10, 14};
  const auto menu = localization_keys::Menu();
  ASSERT_EQ(menu.size(), std::size(menu_key_bytes));
  for (size_t i = 0; i < menu.size(); ++i) EXPECT_EQ(menu[i]().size(), menu_key_bytes[i]) << "key " << i + 1;
}

}  // namespace
}  // namespace clicker::testing_l10n
