// The first language: the stored choice, else the system's language.
#include <string>

#include "localization/localization_fixture.h"

namespace clicker::testing_l10n {
namespace {

struct AutoCase {
  const char* name;
  std::string system;  // the system's language code
  std::string stored;  // "" when nothing is stored
  std::string chosen;
};

// GoogleTest finds this overload by argument type and shows the case's name in failure messages.
void PrintTo(const AutoCase& c, std::ostream* os) { *os << c.name; }

class AutoLanguage : public LocalizationTest, public ::testing::WithParamInterface<AutoCase> {};

TEST_P(AutoLanguage, ChoosesStoresAndAppliesTheFirstLanguage) {
  const AutoCase& c = GetParam();
  // The fixture's engine was given a pointer to app, so a language set after its construction
  // still counts.
  app.language = c.system;
  if (!c.stored.empty()) store().SetString(texts::KeyLanguage(), c.stored);

  L::AutoLanguage();
  EXPECT_EQ(L::NowLanguage.get(), c.chosen);
  // Checked for every case, so a choice made from the system's language has to be written to the
  // store too: "de" with nothing stored must leave kDefault there.
  EXPECT_EQ(store().GetString(texts::KeyLanguage()), c.chosen);
}

const std::string kDefault = texts::LocDefaultLanguage();
const std::string kSecond = texts::LocSecondLanguage();

// The last two cases set the store against the system: "uk" alone gives kSecond, but with
// "Spanish" stored the result is "Spanish".
INSTANTIATE_TEST_SUITE_P(
    Systems, AutoLanguage,
    ::testing::Values(AutoCase{"Ukrainian", "uk", "", kSecond}, AutoCase{"Russian", "ru", "", kSecond},
                      AutoCase{"Belarusian", "be", "", kSecond}, AutoCase{"German", "de", "", kDefault},
                      AutoCase{"English", "en", "", kDefault}, AutoCase{"NoneSet", "", "", kDefault},
                      AutoCase{"StoredOnUkrainian", "uk", "Spanish", "Spanish"},
                      AutoCase{"StoredOnGerman", "de", kSecond, kSecond}),
    [](const ::testing::TestParamInfo<AutoCase>& info) { return std::string(info.param.name); });

// The engine's own account of the system reads the environment.
TEST_F(LocalizationTest, AutoLanguageOnAnEngineOfItsOwnReadsTheEnvironment) {
  const char* old = std::getenv("LC_ALL");
  // Copied before setenv, which may invalidate the text old points to. Afterwards old only tells
  // whether the variable was set, so an empty value comes back as empty, not unset.
  const std::string saved = old ? old : "";
  ::setenv("LC_ALL", "uk_UA.UTF-8", 1);
  // Built without the fixture's AppInfo, whose language is "en", and only after LC_ALL is set.
  engine = std::make_unique<Engine>();
  L::AutoLanguage();
  if (old)
    ::setenv("LC_ALL", saved.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
  EXPECT_EQ(L::NowLanguage.get(), kSecond);
}

}  // namespace
}  // namespace clicker::testing_l10n
