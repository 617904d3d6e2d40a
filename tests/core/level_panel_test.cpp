// The named parts of a level panel are the objects the scene built for them:
// a child added, dropped or moved in the builder shows up here first.
#include "core/game_fixture.h"

namespace clicker::testing_game {
namespace {

// Checks the positional child paths of the panel parts against the names of the objects in the
// built scene. Each table row pairs one path with the name path expected on gold and on enemy
// levels, and the test resolves both ways on each panel and compares the objects. A second test
// covers paths that lead nowhere.
struct NamedPart {
  const char* slot;
  panel::ChildPath path;
  const char* gold;   // the object's path by names on a gold level, or nullptr
  const char* enemy;  // and on an enemy level
};

// A nullptr column means the part does not exist on that kind of level and is skipped there. A new
// part needs a row here to be compared at all.
const NamedPart kParts[] = {
    {"kPicture", panel::kPicture, "Picture", "Picture"},
    {"kLayerBack", panel::kLayerBack, "Picture/LayerBack", "Picture/LayerBack"},
    {"kLayerFront", panel::kLayerFront, "Picture/LayerFront", "Picture/LayerFront"},
    {"kButtons", panel::kButtons, "Buttons", "Buttons"},
    {"kInfo", panel::kInfo, "Info", "Info"},
    {"kTapArea", panel::kTapArea, "Picture/TapArea", nullptr},
    {"kSpawnCoin", panel::kSpawnCoin, "Picture/SpawnCoin", nullptr},
    {"kPlusGold", panel::kPlusGold, "Buttons/PlusGold", nullptr},
    {"kPlusGoldAuto", panel::kPlusGoldAuto, "Buttons/PlusGoldAuto", nullptr},
    {"kMinusSec", panel::kMinusSec, "Buttons/MinusSec", nullptr},
    {"kGoldPerTap", panel::kGoldPerTap, "Info/GoldPerTap", nullptr},
    {"kIdleGold", panel::kIdleGold, "Info/IdleGold", nullptr},
    {"kInterval", panel::kInterval, "Info/Interval", nullptr},
    {"kWatchCount", panel::kWatchCount, "Info/WatchCount", nullptr},
    {"kClosedCover", panel::kClosedCover, "ClosedCover", nullptr},
    {"kCreatureName", panel::kCreatureName, nullptr, "Picture/Name"},
    {"kLairTitle", panel::kLairTitle, nullptr, "Picture/Title"},
    {"kHealth", panel::kHealth, nullptr, "Picture/Health"},
    {"kHealthIcon", panel::kHealthIcon, nullptr, "Picture/HealthIcon"},
    {"kPlusDamage", panel::kPlusDamage, nullptr, "Buttons/PlusDamage"},
    {"kMinusHealth", panel::kMinusHealth, nullptr, "Buttons/MinusHealth"},
    {"kInfoDamage", panel::kInfoDamage, nullptr, "Info/Damage"},
    {"kInfoNote", panel::kInfoNote, nullptr, "Info/Note"},
    {"kNextCover", panel::kNextCover, nullptr, "NextCover"},
    {"kLockCover", panel::kLockCover, nullptr, "LockCover"},
};

TEST_F(GameTest, EveryNamedPanelPartIsTheObjectBuiltForIt) {
  // Launch without a frame is enough, since loading the scene already builds the object tree.
  Launch();
  for (int level = 0; level < kLevelCount; ++level) {
    const bool enemy = level % 2 == 1;
    // The count catches a child that was added to the panel but has no row in the table.
    EXPECT_EQ(panel(level).ChildCount(), enemy ? panel::kEnemyChildCount : panel::kGoldChildCount) << level;
    for (const NamedPart& p : kParts) {
      const char* name = enemy ? p.enemy : p.gold;
      if (!name) continue;
      // This local hides the fixture member of the same name; here it is the object found by name,
      // independent of child order.
      GameObject* built = panel(level).Find(name);
      // Must stop the test: if both lookups gave nullptr, the comparison below would pass.
      ASSERT_NE(built, nullptr) << "level " << level << ": " << name;
      EXPECT_EQ(part(level, p.path), built) << "level " << level << ": " << p.slot;
    }
  }
  // The coin template and the auto-clicker are not level panels, so their paths start from their
  // own root objects.
  EXPECT_EQ(panel::Part(scene.coinTemplate, panel::kCoinBody), scene.coinTemplate->Find("Coin"));
  EXPECT_EQ(panel::Part(scene.coinTemplate, panel::kCoinAmount), scene.coinTemplate->Find("Coin/Amount"));
  EXPECT_EQ(panel::Part(scene.autoClicker, panel::kClickerRate), scene.autoClicker->Find("Rate"));
}

TEST(PanelPart, AMissingPartIsNoObject) {
  Engine engine;
  GameObject& lone = engine.CreateObject("Lone");
  engine.CreateObject("Only", &lone);
  EXPECT_EQ(panel::Part(nullptr, panel::kInfo), nullptr);
  EXPECT_EQ(panel::Part(&lone, panel::kInfo), nullptr);
  // The first step succeeds, as the lone child sits in the picture's place, and the second step
  // finds no child below it.
  EXPECT_EQ(panel::Part(&lone, panel::kLayerFront), nullptr);
  // Paths go by position and not by name: the child is called "Only" and still answers to
  // kPicture.
  EXPECT_EQ(panel::Part(&lone, panel::kPicture), lone.GetChild(0));
}

}  // namespace
}  // namespace clicker::testing_game
