// The notification panel of the game scene: messages, closing, and the one
// panel that outlives scene loads.
#include "ui/sys_notification.h"
#include "core/game_fixture.h"
#include "engine/ui/animation.h"
#include "engine/ui/button.h"

namespace clicker::testing_game {
namespace {

class NotificationTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    LaunchAndStart();
    panel = scene.notification;
  }
  bool Shown() const { return panel->PaneNotification->activeSelf(); }
  const std::string& Title() const { return panel->tTitle->text; }
  const std::string& Main() const { return panel->tMain->text; }
  const std::string Clip() const {
    return panel->AnimationPanel->current() ? panel->AnimationPanel->current()->name : "";
  }
  Button& CloseControl() { return *panel->PaneNotification->Find("Card/Close")->GetComponent<Button>(); }

  SysNotification* panel = nullptr;
};

TEST_F(NotificationTest, MessagesReplaceEachOtherUnderTheirTitle) {
  EXPECT_EQ(SysNotification::Instance, panel);
  EXPECT_FALSE(Shown());
  panel->SetText("first");
  EXPECT_TRUE(Shown());
  EXPECT_EQ(Title(), texts::NotificationDefaultTitle());
  EXPECT_EQ(Main(), "first");
  EXPECT_EQ(Clip(), texts::NotificationOpenClip());
  EXPECT_EQ(panel->AnimationPanel->playCount(), 1);

  panel->SetText("Own title", "second");
  EXPECT_EQ(Title(), "Own title");
  EXPECT_EQ(Main(), "second");
  EXPECT_EQ(panel->AnimationPanel->playCount(), 2);
  panel->SetText("");
  EXPECT_EQ(Title(), texts::NotificationDefaultTitle());
  EXPECT_EQ(Main(), "");
  EXPECT_TRUE(Shown());
  EXPECT_EQ(panel->AnimationPanel->playCount(), 3);
}

TEST_F(NotificationTest, ClosingPlaysTheClosingClipThenHides) {
  panel->SetText("hello");
  engine->Advance(0.5, 0.02);
  ASSERT_TRUE(CloseControl().Click());
  EXPECT_EQ(Clip(), texts::NotificationCloseClip());
  engine->Advance(0.36, 0.02);
  EXPECT_TRUE(Shown());
  EXPECT_LT(panel->AnimationPanel->pose().alpha, 0.2f);
  engine->Advance(0.04, 0.02);
  EXPECT_FALSE(Shown());

  // Closed twice: hidden all the same, and the next message shows normally.
  panel->SetText("again");
  ASSERT_TRUE(CloseControl().Click());
  engine->Advance(0.1, 0.02);
  ASSERT_TRUE(CloseControl().Click());
  engine->Advance(0.5, 0.02);
  EXPECT_FALSE(Shown());
  panel->SetText("later");
  engine->Advance(1, 0.02);
  EXPECT_TRUE(Shown());
  EXPECT_EQ(Main(), "later");
}

// Nothing cancels a hide once the close control scheduled it: a message that
// comes during the closing clip is shown, then hidden with it.
TEST_F(NotificationTest, AMessageDuringTheClosingClipGoesWithThePendingHide) {
  panel->SetText("old");
  ASSERT_TRUE(CloseControl().Click());
  engine->Advance(0.2, 0.02);
  panel->SetText("new");
  EXPECT_TRUE(Shown());
  EXPECT_EQ(Main(), "new");
  engine->Advance(0.2, 0.02);
  EXPECT_FALSE(Shown());
}

TEST_F(NotificationTest, TheFirstPanelOutlivesSceneLoadsAndTheNextOneRemovesItself) {
  GameObject& root = panel->gameObject();
  EXPECT_TRUE(root.survivesSceneLoad());
  engine->LoadScene(texts::SceneGame());
  SysNotification* second = built->notification;
  ASSERT_NE(second, panel);
  Step(1);
  EXPECT_EQ(SysNotification::Instance, panel);
  EXPECT_EQ(engine->FindObjectsOfType<SysNotification>(), std::vector<SysNotification*>{panel});

  // The kept panel was built before the new scene; shown, it comes on top.
  panel->SetText("after the load");
  EXPECT_EQ(engine->roots().back().get(), &root);
  EXPECT_TRUE(Shown());
}

}  // namespace
}  // namespace clicker::testing_game
