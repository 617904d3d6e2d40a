// The gem panel in the real game scene: shut, nothing of it is drawn or
// hit; Esc closes it only while it is open, never opens it.
#include "scenes/gem_panel.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/ui/back_action.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "scenes/game_scene.h"
#include "text/texts.h"
#include "ui/ui_gem.h"

namespace clicker {
namespace {

TEST(GemPanelScene, ShutItTakesNoPressAndEscClosesItOnlyWhenOpen) {
  Engine engine;
  const GameSceneRefs& scene = RegisterScenes(engine);
  engine.LoadScene(texts::SceneGame());
  engine.StepFrames(2, 0.02);
  const GemPanelRefs& gem = scene.gem;
  ASSERT_TRUE(gem.opener && gem.gemButton && gem.panel);
  GameObject* size10 = gem.panel->Find("Gems_10");
  ASSERT_TRUE(size10);

  Layout layout;
  layout.Build(engine);
  const LayoutNode* shut = layout.Find(*size10);
  ASSERT_TRUE(shut);
  EXPECT_FALSE(shut->Visible());
  for (const LayoutNode& n : layout.nodes()) {
    if (n.object == gem.panel || n.object->parent() == gem.panel) {
      EXPECT_EQ(n.rect.w * n.rect.h, 0) << n.object->name();
    }
  }

  Back(engine);  // nothing open: the panel stays shut
  engine.StepFrames(1, 0.02);
  EXPECT_FALSE(gem.opener->OpenUI);

  ASSERT_TRUE(gem.gemButton->Click());
  engine.Advance(UIGem::kLockSeconds + 0.05, 0.02);
  ASSERT_TRUE(gem.opener->OpenUI);
  layout.Build(engine);
  EXPECT_TRUE(layout.Find(*size10)->Visible());
  EXPECT_GT(layout.Find(*size10)->rect.w, 0);
  EXPECT_TRUE(gem.opener->PanelGemBlur->enabled());

  EXPECT_TRUE(Back(engine));
  EXPECT_FALSE(gem.opener->OpenUI);
  engine.Advance(UIGem::kLockSeconds + 0.05, 0.02);
  EXPECT_FALSE(gem.opener->PanelGemBlur->enabled());
  layout.Build(engine);
  EXPECT_EQ(layout.Find(*size10)->rect.w, 0);
  engine.Shutdown();
}

// Before the player qualifies the promo-code button is alone on its row, in
// the middle under the close button; once the details button shows, the two
// share the row.
TEST(GemPanelScene, TheLonePromoCodeButtonSitsInTheMiddle) {
  Engine engine;
  const GameSceneRefs& scene = RegisterScenes(engine);
  engine.LoadScene(texts::SceneGame());
  engine.StepFrames(2, 0.02);
  const GemPanelRefs& gem = scene.gem;
  ASSERT_TRUE(gem.gemButton->Click());
  engine.Advance(UIGem::kLockSeconds + 0.05, 0.02);
  GameObject* code = gem.panel->Find("CodeButton");
  GameObject* details = gem.panel->Find("DetailsButton");
  GameObject* close = gem.panel->Find("Close");
  ASSERT_TRUE(code && details && close);
  ASSERT_FALSE(details->activeSelf());
  auto middle = [](const Rect& r) { return r.x + r.w / 2; };
  Layout layout;
  layout.Build(engine);
  EXPECT_NEAR(middle(layout.Find(*code)->rect), middle(layout.Find(*close)->rect), 1);

  details->SetActive(true);
  engine.StepFrames(1, 0.02);
  layout.Build(engine);
  const Rect left = layout.Find(*details)->rect, right = layout.Find(*code)->rect;
  EXPECT_LT(left.x + left.w, right.x) << "side by side, apart";
  EXPECT_NEAR((middle(left) + middle(right)) / 2, middle(layout.Find(*close)->rect), 1);
  engine.Shutdown();
}

}  // namespace
}  // namespace clicker
