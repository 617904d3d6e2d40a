// One numbering on screen: every text the game scene holds that names a level
// counts it by its place from 1 to 12, so mines are odd and lairs even, in
// every language; the save keeps its numbers from 0.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/game_fixture.h"
#include "engine/ui/text.h"

namespace clicker::testing_game {
namespace {

struct Naming {
  const char* language;
  const char* mine;  // a level named as a gold mine: its number follows
  const char* lair;  // a level named as a lair, or by the monster that lives there
};

void PrintTo(const Naming& c, std::ostream* os) { *os << c.language; }

// The words in whatever case the sentence puts them.
const Naming kNamings[] = {
    {"English", R"([Mm]ine (\d+))", R"((?:[Ll]air|monster of level) (\d+))"},
    {"Russian", R"([Шш]ахт\S* (\d+))", R"((?:чудовища|уровня) (\d+))"},
    {"Spanish", R"([Mm]ina(?: de oro)? (\d+))", R"((?:monstruo|nivel) (\d+))"},
};

class LevelNumbering : public GameTest, public ::testing::WithParamInterface<Naming> {
 protected:
  // Every text of the scene, shown or not, after a few frames of play.
  std::vector<std::string> SceneTexts() {
    std::vector<std::string> all;
    for (Component* c : engine->TrackedComponents<Text>()) all.push_back(static_cast<Text*>(c)->text);
    return all;
  }
  // The numbers that follow `pattern` in the texts.
  static std::vector<int> Numbers(const std::vector<std::string>& all, const char* pattern) {
    const std::regex re(pattern);
    std::vector<int> found;
    for (const std::string& text : all)
      for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
        found.push_back(std::stoi((*it)[1].str()));
    return found;
  }
};

TEST_P(LevelNumbering, MinesAreOddLairsEvenFromOneToTwelve) {
  const Naming& naming = GetParam();
  // A fresh game (covers on everything past the first mine) and one half-way
  // with lairs beaten and the next mines open.
  for (int state = 0; state < 2; ++state) {
    Install();
    store.SetString(texts::KeyLanguage(), naming.language);
    if (state == 1) {
      Set(texts::KeyCurrentLevel(), 6);
      for (int lair : {1, 3, 5}) Set(texts::KeyEnemyHealth(lair), 0);
    }
    LaunchAndStart();
    Step(60);
    const std::vector<std::string> all = SceneTexts();
    const std::vector<int> mines = Numbers(all, naming.mine), lairs = Numbers(all, naming.lair);
    EXPECT_FALSE(mines.empty());
    EXPECT_FALSE(lairs.empty());
    for (int n : mines) EXPECT_TRUE(n >= 1 && n <= 11 && n % 2 == 1) << "a mine numbered " << n << ", state " << state;
    for (int n : lairs) EXPECT_TRUE(n >= 2 && n <= 12 && n % 2 == 0) << "a lair numbered " << n << ", state " << state;
    // The last lair, the one the gem panel asks for, is 12.
    EXPECT_NE(std::find(lairs.begin(), lairs.end(), 12), lairs.end());
    EXPECT_EQ(Get(texts::KeyCurrentLevel()), state == 1 ? 6 : 0) << "the save keeps its own numbers";
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, LevelNumbering, ::testing::ValuesIn(kNamings),
                         [](const auto& info) { return std::string(info.param.language); });

}  // namespace
}  // namespace clicker::testing_game
