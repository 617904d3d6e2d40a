// The back action: the topmost open panel closes through its own button.
#include "engine/ui/back_action.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"

namespace clicker {
namespace {

class BackActionTest : public testing::Test {
 protected:
  // A panel under `parent` (a new root when null) whose close button hides it.
  GameObject& Panel(const std::string& name, GameObject* parent = nullptr) {
    GameObject& panel = engine.CreateObject(name, parent);
    auto& button = engine.CreateObject("Close", &panel).AddComponent<Button>();
    button.AddListener([this, &panel] {
      closed.push_back(panel.name());
      panel.SetActive(false);
    });
    panel.AddComponent<CloseOnBack>().button = &button;
    return panel;
  }

  Engine engine;
  std::vector<std::string> closed;
};

TEST_F(BackActionTest, ClosesTheTopmostOpenPanelFirst) {
  EXPECT_FALSE(Back(engine)) << "nothing to close";
  GameObject& game = Panel("Game");
  GameObject& dialog = Panel("Dialog", &game);  // drawn over its parent
  GameObject& hidden = Panel("Hidden", &game);  // drawn last, but not open
  hidden.SetActive(false);
  GameObject& overlay = Panel("Overlay");  // a later root is drawn over an earlier one
  overlay.SetActive(false);

  EXPECT_TRUE(Back(engine));
  overlay.SetActive(true);
  EXPECT_TRUE(Back(engine));
  EXPECT_TRUE(Back(engine));
  EXPECT_FALSE(Back(engine));
  EXPECT_EQ(closed, (std::vector<std::string>{"Dialog", "Overlay", "Game"}));
  EXPECT_FALSE(dialog.activeSelf() || game.activeSelf() || overlay.activeSelf());
}

TEST_F(BackActionTest, APanelThatCannotCloseYetKeepsThoseUnderItOpen) {
  GameObject& game = Panel("Game");
  GameObject& card = Panel("Card");
  Button& card_close = *card.GetComponent<CloseOnBack>()->button;
  card_close.interactable = false;
  EXPECT_FALSE(Back(engine));
  EXPECT_TRUE(closed.empty());
  EXPECT_TRUE(game.activeSelf() && card.activeSelf());

  card_close.interactable = true;
  EXPECT_TRUE(Back(engine));
  // A switched-off CloseOnBack does not take part.
  game.GetComponent<CloseOnBack>()->SetEnabled(false);
  EXPECT_FALSE(Back(engine));
  EXPECT_EQ(closed, std::vector<std::string>{"Card"});
}

TEST_F(BackActionTest, FollowsTheSortingOrderOfCanvases) {
  GameObject& popup = Panel("Popup");
  popup.AddComponent<Canvas>().sortingOrder = 2;  // drawn over the later root
  Panel("Scene");
  EXPECT_TRUE(Back(engine));
  EXPECT_TRUE(Back(engine));
  EXPECT_EQ(closed, (std::vector<std::string>{"Popup", "Scene"}));
}

}  // namespace
}  // namespace clicker
