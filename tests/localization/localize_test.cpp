// Lookups in the current language, and the recovery when there is no text:
// the assets read again, the stored language applied again, and an end even
// though the assets stay as they were.
#include <string>

#include "localization/localization_fixture.h"

namespace clicker::testing_l10n {
namespace {

// Runs lookups against small CSV tables served in place of the real assets, counting loads to show
// when a lookup reads them again. A lookup that finds no text reloads once, lets a menu apply the
// stored language, then returns what the current language now holds or throws. The fixture's own
// load comes first, so a count of 1 means no recovery ran.
const std::string kEnglish = texts::LocDefaultLanguage();
const std::string kRussian = texts::LocSecondLanguage();

class Localize : public LocalizationTest {
 protected:
  void SetUp() override {
    // Two kinds of gap: "blank" has a Russian cell with nothing in it, while "english.only" has no
    // Russian entry at all.
    UseAssets({{"main.csv",
                "key,English,Russian\n"
                "hello,Hello,Привет\n"
                "coins,\"{0} coins, of {1}\",\"{0} монет, из {1}\"\n"
                "blank,Blank,\n"},
               {"more.csv", "key,English\nenglish.only,English only\n"}});
    L::ReadDefault();
    store().SetString(texts::KeyLanguage(), kRussian);
    L::NowLanguage = kRussian;
  }
  // The error of a lookup ("" when it gives a text).
  static std::string LookupError(const std::string& key) {
    // Only a missing key or language is caught; a LocalizationLoadError passes through and fails
    // the test.
    try {
      L::Localize(key);
    } catch (const KeyNotFoundError& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(Localize, APresentKeyGivesItsTextAndFillsItsPlaceholders) {
  EXPECT_EQ(L::Localize("hello"), "Привет");
  EXPECT_EQ(L::Localize("coins", 5, "10"), "5 монет, из 10");
  EXPECT_TRUE(L::HasKey("hello"));
  EXPECT_TRUE(L::HasKey("blank"));
  // Asking for an absent key is no lookup: the count below stays at 1.
  EXPECT_FALSE(L::HasKey("english.only"));
  L::NowLanguage = kEnglish;
  EXPECT_EQ(L::Localize("coins", 1, 2), "1 coins, of 2");
  EXPECT_EQ(Loads(), 1);
}

TEST_F(Localize, AnEmptyTextReloadsAppliesTheStoredLanguageAndGivesItsText) {
  MenuStub& menu = AddMenu({"hello", "blank"});
  EXPECT_EQ(L::Localize("blank"), "");
  EXPECT_EQ(Loads(), 2);  // the refresh looked "blank" up again without another reload
  EXPECT_EQ(menu.applied, std::vector<std::string>{kRussian});
  EXPECT_EQ(menu.shown, (std::vector<std::string>{"Привет", ""}));
  EXPECT_EQ(L::NowLanguage.get(), kRussian);
  EXPECT_TRUE(Logged(LogLevel::Warning, texts::LocEmptyTextWarning(kRussian)));
  EXPECT_TRUE(Logged(LogLevel::Warning, texts::LocEmptyTextKeyPrefix() + "blank"));
}

TEST_F(Localize, AMissingKeyReloadsAppliesTheStoredLanguageAndFailsEachTime) {
  MenuStub& menu = AddMenu({"hello", "english.only"});
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_EQ(LookupError("english.only"), texts::LocMissingKeyPrefix() + "english.only");
    // The fixture's load plus one per attempt: 2, then 3. The menu's refresh also misses
    // "english.only", yet adds no load.
    EXPECT_EQ(Loads(), 1 + attempt);
    EXPECT_EQ(menu.applied.size(), static_cast<size_t>(attempt));
    EXPECT_EQ(menu.shown[0], "Привет");
    EXPECT_EQ(L::NowLanguage.get(), kRussian);
  }
  // The refresh failed on its own lookup; that is logged, as a failed callback is.
  EXPECT_TRUE(Logged(LogLevel::Error, texts::LocMissingKeyPrefix() + "english.only"));
}

TEST_F(Localize, ALanguageNotLoadedFailsNamingTheLanguageTheSelectorLeaves) {
  MenuStub& menu = AddMenu({"hello"});
  L::NowLanguage = "Klingon";
  // The error names Russian, the language after recovery, not the Klingon the lookup began with.
  EXPECT_EQ(LookupError("hello"), texts::LocMissingLanguagePrefix() + kRussian);
  EXPECT_EQ(Loads(), 2);
  EXPECT_EQ(menu.shown, std::vector<std::string>{"Привет"});

  // With Klingon stored too, the menu puts back a language that is not loaded, so the recovery
  // cannot mend it.
  store().SetString(texts::KeyLanguage(), "Klingon");
  L::NowLanguage = "Klingon";
  EXPECT_EQ(LookupError("hello"), texts::LocMissingLanguagePrefix() + "Klingon");
  EXPECT_EQ(Loads(), 3);
  EXPECT_THROW(L::HasKey("hello"), KeyNotFoundError);
}

TEST_F(Localize, WithoutASelectorTheRecoveryStaysInTheDefaultLanguage) {
  // With no menu to apply the stored Russian, the reload leaves English current, and the text is
  // read after it.
  EXPECT_EQ(L::Localize("blank"), "Blank");
  EXPECT_EQ(L::NowLanguage.get(), kEnglish);
  EXPECT_EQ(L::Localize("hello"), "Hello");
  EXPECT_EQ(Loads(), 2);
}

TEST_F(Localize, AReloadThatFailsEndsTheRecoveryAndTheNextOneStillRuns) {
  AddMenu({"hello"});
  // Two cells under a three-column header make the reload throw.
  UseAssets({{"main.csv", "key,English,Russian\nhello,Hello\n"}});
  EXPECT_THROW(L::Localize("missing"), LocalizationLoadError);
  UseAssets({{"main.csv", "key,English,Russian\nhello,Hello,Привет\n"}});
  EXPECT_EQ(LookupError("missing"), texts::LocMissingKeyPrefix() + "missing");
  // The failed reload counts: the fixture's load, the failure, then the good one.
  EXPECT_EQ(Loads(), 3);
  EXPECT_EQ(L::Localize("hello"), "Привет");
}

TEST_F(Localize, TheFirstLoadIsLoggedBeforeItRuns) {
  L::Dictionary.clear();
  L::LoadCurrentBDLocalization();
  // Earlier loads may have logged as well, so only the last two lines are compared.
  const auto lines = log.Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].text, texts::LocFirstLoadLog());
  EXPECT_EQ(lines.back().text, texts::LocReadDefaultLog());
  EXPECT_EQ(L::Localize("hello"), "Привет");
}

TEST_F(Localize, TheStateGoesWithItsEngine) {
  // Set away from false, so that the check below proves a reset.
  L::FirstReadLang = true;
  engine.reset();
  EXPECT_TRUE(L::Dictionary.empty());
  EXPECT_EQ(L::NowLanguage.get(), kEnglish);
  EXPECT_FALSE(L::FirstReadLang);

  engine = std::make_unique<Engine>();
  L::ReadDefault();
  EXPECT_EQ(L::Localize("hello"), "Hello");
}

}  // namespace
}  // namespace clicker::testing_l10n
