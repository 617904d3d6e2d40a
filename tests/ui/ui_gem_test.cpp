// The gem panel's opener: the 0.95 s lock, opening and closing by turns,
// and the backdrop that goes only once the panel has closed.
#include "ui/ui_gem.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/engine.h"
#include "engine/ui/animation.h"
#include "engine/ui/image.h"
#include "text/texts.h"

namespace clicker {
namespace {

// Builds the opener on a bare engine, without the game scene: a panel with two named clips, a
// backdrop image and the button component wired to both. Tests call the press handler directly and
// move the virtual clock in 0.02 s steps to either side of the 0.95 s lock.
class UIGemTest : public testing::Test {
 protected:
  void SetUp() override {
    GameObject& panel = engine.CreateObject("Panel");
    auto& animation = panel.AddComponent<Animation>();
    // The clips carry the names the opener plays them by, so Clip() can tell which one a press
    // started.
    for (const std::string& name : {texts::GemOpenClip(), texts::GemCloseClip()}) {
      auto clip = std::make_shared<AnimationClip>();
      clip->name = name;
      // Shorter than the lock, so a clip has run out before the next press is accepted.
      clip->length = 0.5f;
      animation.clips.push_back(clip);
    }
    auto& blur = engine.CreateObject("Blur").AddComponent<Image>();
    // Starts off, so that a lit backdrop can only come from a press.
    blur.SetEnabled(false);
    gem = &engine.CreateObject("GemButton").AddComponent<UIGem>();
    gem->PanelGem = &animation;
    gem->PanelGemBlur = &blur;
    // Gives the new components their first frames before a test presses anything.
    engine.Advance(0.1, 0.02);
  }
  std::string Clip() const { return gem->PanelGem->current() ? gem->PanelGem->current()->name : ""; }
  bool Backdrop() const { return gem->PanelGemBlur->enabled(); }

  Engine engine;
  UIGem* gem = nullptr;
};

// The second press comes at 0.9 s, inside the lock, and must neither flip OpenUI nor start another
// clip. A further 0.06 s brings the clock to 0.96 s, just past the lock's end.
TEST_F(UIGemTest, PressesWithinTheLockAreIgnored) {
  gem->Btn_OpenUIGem();
  EXPECT_TRUE(gem->OpenUI);
  EXPECT_TRUE(gem->WaitOpenUI);
  EXPECT_TRUE(Backdrop());
  EXPECT_EQ(Clip(), texts::GemOpenClip());
  EXPECT_EQ(gem->PanelGem->playCount(), 1);

  engine.Advance(0.9, 0.02);
  gem->Btn_OpenUIGem();  // still opening: nothing happens
  EXPECT_TRUE(gem->OpenUI);
  EXPECT_EQ(gem->PanelGem->playCount(), 1);
  engine.Advance(0.06, 0.02);
  EXPECT_FALSE(gem->WaitOpenUI);
  EXPECT_TRUE(gem->OpenUI);
  EXPECT_TRUE(Backdrop()) << "the backdrop stays while the panel is open";
}

// OpenUI turns false at once on the closing press, but the backdrop stays lit until the lock runs
// out, so the two differ for 0.95 s.
TEST_F(UIGemTest, APressAfterOpeningClosesAndTheBackdropGoesWhenTheLockEnds) {
  gem->Btn_OpenUIGem();
  engine.Advance(1.0, 0.02);
  gem->Btn_OpenUIGem();
  EXPECT_FALSE(gem->OpenUI);
  EXPECT_TRUE(gem->WaitOpenUI);
  EXPECT_EQ(Clip(), texts::GemCloseClip());
  EXPECT_EQ(gem->PanelGem->playCount(), 2);
  engine.Advance(0.9, 0.02);
  EXPECT_TRUE(Backdrop()) << "off only once Help_0 finds the panel closed";
  gem->Btn_OpenUIGem();  // still closing
  EXPECT_EQ(gem->PanelGem->playCount(), 2);
  engine.Advance(0.06, 0.02);
  EXPECT_FALSE(gem->WaitOpenUI);
  EXPECT_FALSE(Backdrop());

  // And it opens again.
  gem->Btn_OpenUIGem();
  EXPECT_TRUE(gem->OpenUI);
  EXPECT_TRUE(Backdrop());
  EXPECT_EQ(Clip(), texts::GemOpenClip());
}

// Calls Help_0 by hand, with no clock step, so the timed call cannot interfere. The backdrop's
// fate depends on OpenUI alone: kept while true, and switched off once the test sets it to false.
TEST_F(UIGemTest, HelpKeepsTheBackdropOfAPanelThatIsOpen) {
  gem->Btn_OpenUIGem();
  gem->Help_0();  // an early Help_0 (as the timed one finds it) ends only the lock
  EXPECT_FALSE(gem->WaitOpenUI);
  EXPECT_TRUE(Backdrop());
  gem->OpenUI = false;
  gem->Help_0();
  EXPECT_FALSE(Backdrop());
}

}  // namespace
}  // namespace clicker
