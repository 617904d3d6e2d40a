// The first language: the stored choice, else the system's language.
#include <string>

#include "localization/localization_fixture.h"

namespace clicker::testing_l10n {
namespace {

struct AutoCase {
  const char* name;
  const char* lc_all;
  const char* lc_messages;
  const char* lang;
  std::string stored;  // "" when nothing is stored
  std::string chosen;
};

class AutoLanguage : public LocalizationTest, public ::testing::WithParamInterface<AutoCase> {};

TEST_P(AutoLanguage, ChoosesStoresAndAppliesTheFirstLanguage) {
  const AutoCase& c = GetParam();
  ScopedEnv env;
  env.Set("LC_ALL", c.lc_all);
  env.Set("LC_MESSAGES", c.lc_messages);
  env.Set("LANG", c.lang);
  if (!c.stored.empty()) store().SetString(texts::KeyLanguage(), c.stored);

  L::AutoLanguage();
  EXPECT_EQ(L::NowLanguage.get(), c.chosen);
  EXPECT_EQ(store().GetString(texts::KeyLanguage()), c.chosen);
}

const std::string kDefault = texts::LocDefaultLanguage();
const std::string kSecond = texts::LocSecondLanguage();

INSTANTIATE_TEST_SUITE_P(
    Systems, AutoLanguage,
    ::testing::Values(AutoCase{"Ukrainian", nullptr, nullptr, "uk_UA.UTF-8", "", kSecond},
                      AutoCase{"Russian", "ru_RU.UTF-8", nullptr, "en_US.UTF-8", "", kSecond},
                      AutoCase{"Belarusian", nullptr, "be_BY.UTF-8", nullptr, "", kSecond},
                      AutoCase{"German", nullptr, nullptr, "de_DE.UTF-8", "", kDefault},
                      AutoCase{"NoneSet", nullptr, nullptr, nullptr, "", kDefault},
                      AutoCase{"PlainC", nullptr, nullptr, "C.UTF-8", "", kDefault},
                      // The first variable that is not empty decides.
                      AutoCase{"FirstNonEmpty", "", "de_AT.UTF-8", "uk_UA.UTF-8", "", kDefault},
                      AutoCase{"StoredOnUkrainian", nullptr, nullptr, "uk_UA.UTF-8", "Spanish", "Spanish"},
                      AutoCase{"StoredOnGerman", "de_DE.UTF-8", nullptr, nullptr, kSecond, kSecond}),
    [](const ::testing::TestParamInfo<AutoCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clicker::testing_l10n
