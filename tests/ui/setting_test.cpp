// The music toggle in the game scene: the icon and the music source follow
// the stored MusicSetting, across restarts.
#include "ui/setting.h"

#include <gtest/gtest.h>

#include "core/game_fixture.h"
#include "engine/ui/audio_source.h"

namespace clicker::testing_game {
namespace {

class SettingTest : public GameTest {
 protected:
  Setting& setting() { return *scene.menu.setting; }
  bool Muted() { return setting().Audio->mute; }
  // Opens the menu only when it is shut, so the helper works right after a launch as well as for a
  // second press in the same run. Returns what the music button's click returned.
  bool Toggle() {
    if (!scene.menu.menu->activeSelf()) scene.menu.settingsButton->Click();
    return scene.menu.musicButton->Click();
  }
  SpriteName Icon() { return setting().Music->sprite.name; }
};

// Each state is checked in three places, the stored text, the icon and the source's mute flag,
// because a relaunch has to rebuild the last two from the first. Both off and on are carried
// through a restart.
TEST_F(SettingTest, MusicStartsOnAndTheToggleGoesBothWaysSurvivingARestart) {
  LaunchAndStart();
  ASSERT_EQ(setting().Audio->gameObject().name(), "Music") << "the toggle mutes the music loop's source";
  EXPECT_EQ(store.GetString(texts::KeyMusicSetting()), texts::MusicOnValue());
  EXPECT_EQ(Icon(), SpriteName::Note);
  EXPECT_FALSE(Muted());

  ASSERT_TRUE(Toggle());
  EXPECT_EQ(store.GetString(texts::KeyMusicSetting()), texts::MusicOffValue());
  EXPECT_EQ(Icon(), SpriteName::NoteCrossed);
  EXPECT_TRUE(Muted());

  LaunchAndStart();
  EXPECT_EQ(Icon(), SpriteName::NoteCrossed) << "off after the restart";
  EXPECT_TRUE(Muted());
  Toggle();
  EXPECT_EQ(store.GetString(texts::KeyMusicSetting()), texts::MusicOnValue());
  EXPECT_FALSE(Muted());

  LaunchAndStart();
  EXPECT_EQ(Icon(), SpriteName::Note);
  EXPECT_FALSE(Muted());
}

// Only the exact stored text for on counts as on. "on" is not that text, so the game starts muted,
// and a single press then writes the proper value.
TEST_F(SettingTest, AStoredValueThatIsNeitherTextCountsAsOff) {
  Install();
  store.SetString(texts::KeyMusicSetting(), "on");
  LaunchAndStart();
  EXPECT_EQ(Icon(), SpriteName::NoteCrossed);
  EXPECT_TRUE(Muted());
  // The toggle then turns it on.
  Toggle();
  EXPECT_EQ(store.GetString(texts::KeyMusicSetting()), texts::MusicOnValue());
  EXPECT_FALSE(Muted());
}

}  // namespace
}  // namespace clicker::testing_game
