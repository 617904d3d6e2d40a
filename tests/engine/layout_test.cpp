// Layout rectangles, hit testing and pointer input: what is drawn where is
// what a click there reaches.
#include "engine/ui/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/engine_clicker.h"
#include "core/game_fixture.h"
#include "engine/engine.h"
#include "engine/ui/animation.h"
#include "engine/ui/bottom_bar.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/pointer_input.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/text.h"
#include "scenes/game_scene.h"
#include "scenes/scene_kit.h"
#include "services/ad_presenter.h"
#include "text/texts.h"
#include "ui/stats_screen.h"
#include "ui/sys_notification.h"
#include "ui/ui_gem.h"

namespace clicker {
namespace {

Vec2 Centre(const Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

void ExpectRect(const Rect& got, const Rect& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 0.01) << what;
  EXPECT_NEAR(got.y, want.y, 0.01) << what;
  EXPECT_NEAR(got.w, want.w, 0.01) << what;
  EXPECT_NEAR(got.h, want.h, 0.01) << what;
}

TEST(AnchoredRect, PlacesByAnchorsPivotSizeAndPosition) {
  struct Case {
    const char* what;
    Transform t;
    Rect expected;
  };
  auto make = [](Vec2 amin, Vec2 amax, Vec2 pivot, Vec2 size, Vec2 pos) {
    Transform t;
    t.anchorMin = amin;
    t.anchorMax = amax;
    t.pivot = pivot;
    t.size = size;
    t.localPosition = {pos.x, pos.y, 0};
    return t;
  };
  const Vec2 parent{1000, 600};
  const Case cases[] = {
      {"centred box", make({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 0}), {450, 275, 100, 50}},
      {"moved by its position",
       make({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {30, -20}),
       {480, 255, 100, 50}},
      {"top edge, y grows down", make({0.5f, 0}, {0.5f, 0}, {0.5f, 0.5f}, {100, 40}, {0, 50}), {450, 30, 100, 40}},
      {"bottom-right corner", make({1, 1}, {1, 1}, {0.5f, 0.5f}, {60, 60}, {-50, -50}), {920, 520, 60, 60}},
      {"fills less an inset", make({0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -20}, {0, 0}), {10, 10, 980, 580}},
      {"stretched across, pivot on top", make({0, 0}, {1, 0}, {0.5f, 0}, {0, 200}, {0, 0}), {0, 0, 1000, 200}},
      {"stretch shortened and moved down", make({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, -100}, {0, 50}), {0, 100, 1000, 500}},
  };
  for (const Case& c : cases) ExpectRect(AnchoredRect(parent, c.t), c.expected, c.what);
}

// A small screen of its own: a scroll view of tall content with buttons.
class LayoutTest : public ::testing::Test {
 protected:
  Engine engine;
  std::vector<std::string> clicks;

  GameObject& Box(const std::string& name, GameObject* parent, Vec2 anchor, Vec2 pos, Vec2 size) {
    return kit::Rect(engine, name, parent, anchor, pos, size);
  }
  Button& AddButton(GameObject& obj) {
    kit::AddImage(obj, {0.2f, 0.6f, 0.3f, 1}, SpriteName::Button);
    auto& b = obj.AddComponent<Button>();
    b.AddListener([this, &obj] { clicks.push_back(obj.name()); });
    return b;
  }
  const LayoutNode& Node(const Layout& layout, const GameObject& obj) {
    const LayoutNode* n = layout.Find(obj);
    EXPECT_NE(n, nullptr) << obj.name();
    return *n;
  }
};

TEST_F(LayoutTest, ScaleAndAnimationPoseCarryToChildren) {
  GameObject& root = kit::Fill(engine, "Root", nullptr);
  GameObject& group = Box("Group", &root, {0.5f, 0.5f}, {0, 0}, {200, 100});
  group.transform().localScale = {2, 2, 1};
  GameObject& child = Box("Child", &group, {0, 0}, {25, 25}, {50, 50});
  GameObject& flyer = Box("Flyer", &root, {0.5f, 0.5f}, {0, 0}, {100, 100});
  GameObject& label = kit::Fill(engine, "Label", &flyer);
  auto clip = std::make_shared<AnimationClip>();
  clip->length = 1;
  clip->curves = {{AnimatedProperty::OffsetY, {{{0, 0}, {1, -200}}}},
                  {AnimatedProperty::Alpha, {{{0, 1}, {1, 0}}}},
                  {AnimatedProperty::Scale, {{{0, 1}, {1, 2}}}}};
  auto& anim = flyer.AddComponent<Animation>();
  anim.clips.push_back(clip);
  anim.Play();
  engine.Advance(0.5, 0.05);

  Layout layout;
  layout.Build(engine);
  // Scaled 2x about its centre (540, 960): 400x200 from (340, 860).
  ExpectRect(Node(layout, group).rect, {340, 860, 400, 200}, "scaled group");
  // The child keeps its place inside the group, scaled with it.
  ExpectRect(Node(layout, child).rect, {340, 860, 100, 100}, "child of the scaled group");
  EXPECT_FLOAT_EQ(Node(layout, child).scale, 2);
  // Half way: 100 up, 1.5 times the size, half faded, and so is its label.
  ExpectRect(Node(layout, flyer).rect, {465, 785, 150, 150}, "animated");
  ExpectRect(Node(layout, label).rect, Node(layout, flyer).rect, "child of the animated");
  EXPECT_NEAR(Node(layout, label).alpha, 0.5f, 1e-4);
}

TEST_F(LayoutTest, ScrollingMovesPanelsAndTheirHitAreasTogether) {
  GameObject& root = kit::Fill(engine, "Root", nullptr);
  GameObject& view = Box("View", &root, {0.5f, 0}, {0, 600}, {1000, 1000});  // y 100..1100
  GameObject& content = engine.CreateObject("Content", &view);
  content.transform().anchorMin = {0, 0};
  content.transform().anchorMax = {1, 0};
  content.transform().pivot = {0.5f, 0};
  content.transform().size = {0, 3000};
  auto& scroll = view.AddComponent<ScrollView>();
  scroll.content = &content;
  std::vector<GameObject*> panels;
  for (int i = 0; i < 5; ++i) {
    panels.push_back(&Box("Panel" + std::to_string(i), &content, {0.5f, 0}, {0, 300.0f + i * 600}, {900, 500}));
    AddButton(*panels.back());
  }
  Layout layout;
  layout.Build(engine);
  EXPECT_FLOAT_EQ(scroll.maxOffset(), 2000);
  const Rect before = Node(layout, *panels[1]).rect;
  Vec2 point = Centre(before);
  EXPECT_EQ(layout.Hit(point).button, panels[1]->GetComponent<Button>());

  scroll.ScrollBy(600);
  layout.Build(engine);
  const Rect after = Node(layout, *panels[1]).rect;
  EXPECT_FLOAT_EQ(after.y, before.y - 600);
  // The panel's hit area went with it: the old point now finds the next one,
  // the panel's new centre finds the panel.
  EXPECT_EQ(layout.Hit(point).button, panels[2]->GetComponent<Button>());
  EXPECT_EQ(layout.Hit(Centre(after)).button, panels[1]->GetComponent<Button>());
  // Panel 0 now lies above the view: what sticks out is cut off and not clickable.
  const Rect gone = Node(layout, *panels[0]).rect;
  ASSERT_LT(gone.y, 100);
  EXPECT_EQ(layout.Hit({540, (gone.y + 100) / 2}).button, nullptr);

  scroll.ScrollBy(1e6f);
  EXPECT_FLOAT_EQ(scroll.offset, 2000) << "kept inside the content";
  scroll.ScrollBy(-1e6f);
  EXPECT_FLOAT_EQ(scroll.offset, 0);
}

// Bars fixed at the bottom (a banner, built later as a root of its own)
// shorten the scroll view, so its end can be scrolled into sight above them.
// One layout kept from build to build, as the window keeps it.
TEST_F(LayoutTest, ScrollViewEndsAboveTheBarsFixedAtTheBottom) {
  GameObject& root = kit::Fill(engine, "Root", nullptr);
  GameObject& view = kit::Fill(engine, "View", &root);
  GameObject& content = engine.CreateObject("Content", &view);
  content.transform().anchorMin = {0, 0};
  content.transform().anchorMax = {1, 0};
  content.transform().pivot = {0.5f, 0};
  content.transform().size = {0, 3000};
  auto& scroll = view.AddComponent<ScrollView>();
  scroll.content = &content;
  GameObject& last = Box("Last", &content, {0.5f, 1}, {0, -65}, {300, 110});  // 10 px above the content's end
  AddButton(last);
  auto bar = [&](const char* name, float height) -> GameObject& {
    GameObject& obj = kit::Fill(engine, name, nullptr);
    obj.transform().anchorMin = {0, 1};
    obj.transform().pivot = {0.5f, 1};
    obj.transform().size = {0, height};
    kit::AddImage(obj, {1, 1, 1, 1});
    obj.AddComponent<BottomBar>();
    return obj;
  };
  GameObject& banner = bar("Banner", 150);
  GameObject& tabs = bar("Tabs", 220);
  banner.SetActive(false);
  tabs.SetActive(false);

  Layout layout;
  auto view_bottom = [&] {
    layout.Build(engine);
    return Node(layout, view).rect.bottom();
  };
  EXPECT_FLOAT_EQ(view_bottom(), 1920);
  EXPECT_FLOAT_EQ(scroll.maxOffset(), 3000 - 1920);

  banner.SetActive(true);
  EXPECT_FLOAT_EQ(view_bottom(), 1770) << "at once, though the banner is laid out after the view";
  EXPECT_FLOAT_EQ(scroll.maxOffset(), 3000 - 1770);
  scroll.ScrollBy(1e6f);
  layout.Build(engine);
  const LayoutNode& shown = Node(layout, last);
  EXPECT_EQ(shown.rect.Intersect(shown.clip), shown.rect) << "wholly inside the view";
  EXPECT_FLOAT_EQ(shown.rect.bottom(), 1760);
  EXPECT_EQ(layout.Hit(Centre(shown.rect)).button, last.GetComponent<Button>());

  tabs.SetActive(true);
  EXPECT_FLOAT_EQ(view_bottom(), 1700) << "the highest bar counts";
  tabs.GetComponent<BottomBar>()->SetEnabled(false);
  EXPECT_FLOAT_EQ(view_bottom(), 1770) << "a disabled mark is no bar";
  banner.SetActive(false);
  EXPECT_FLOAT_EQ(view_bottom(), 1920);
  EXPECT_FLOAT_EQ(scroll.offset, 3000 - 1920) << "kept inside the content again";
}

TEST_F(LayoutTest, HitFindsTheTopMostCatcherAndItsButton) {
  GameObject& root = kit::Fill(engine, "Root", nullptr);
  GameObject& a = Box("A", &root, {0.5f, 0.5f}, {-200, 0}, {300, 300});
  AddButton(a);
  GameObject& a_label = kit::Fill(engine, "Label", &a);
  kit::AddText(a_label, "A", 40);
  GameObject& a_icon = Box("Icon", &a, {0.5f, 0.5f}, {0, 0}, {100, 100});
  kit::AddImage(a_icon, {1, 1, 1, 1}, SpriteName::Coin).raycastTarget = true;

  GameObject& b = Box("B", &root, {0.5f, 0.5f}, {200, 0}, {300, 300});
  Button& b_button = AddButton(b);
  GameObject& off = Box("Off", &b, {0.5f, 0.5f}, {0, 0}, {100, 100});
  Button& off_button = AddButton(off);
  off_button.interactable = false;

  GameObject& cover = Box("Cover", &root, {0.5f, 0.5f}, {200, 100}, {300, 100});  // over B's lower part
  kit::AddImage(cover, {0, 0, 0, 0.9f}, SpriteName::Cover);
  GameObject& glass = Box("Glass", &root, {0.5f, 0.5f}, {-200, -100}, {300, 100});  // over A's upper part
  kit::AddImage(glass, {1, 1, 1, 0.2f}).raycastTarget = false;

  Layout layout;
  layout.Build(engine);
  Rect ra = Node(layout, a).rect, rb = Node(layout, b).rect;
  struct Case {
    const char* what;
    Vec2 point;
    Button* expected;
  };
  const Case cases[] = {
      {"a label passes the press to its button", Centre(ra), a.GetComponent<Button>()},
      {"an icon on a button does too", Centre(Node(layout, a_icon).rect), a.GetComponent<Button>()},
      {"an image that is no raycast target lets it through", {ra.x + 20, ra.y + 20}, a.GetComponent<Button>()},
      {"the open part of B", {rb.x + 20, rb.y + 20}, &b_button},
      {"a disabled button swallows the press, B below gets none", Centre(Node(layout, off).rect), nullptr},
      {"a cover blocks what lies below", {rb.x + 20, rb.bottom() - 20}, nullptr},
      {"nothing there", {5, 5}, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(layout.Hit(c.point).button, c.expected) << c.what;
}

// A root with a higher sorting order stays on top of roots made after it
// (a later scene), for the picture and for presses alike.
TEST_F(LayoutTest, ACanvasSortingOrderKeepsItsRootOverLaterRoots) {
  GameObject& popup = kit::Fill(engine, "Popup", nullptr);
  popup.AddComponent<Canvas>().sortingOrder = 2;
  Button& on_top = AddButton(Box("OnTop", &popup, {0.5f, 0.5f}, {0, 0}, {300, 300}));
  GameObject& fade = kit::Fill(engine, "Fade", nullptr);
  fade.AddComponent<Canvas>().sortingOrder = 3;
  kit::AddImage(fade, {0, 0, 0, 0.5f}).raycastTarget = false;
  GameObject& scene = kit::Fill(engine, "Scene", nullptr);  // made last, order 0
  Button& below = AddButton(Box("Below", &scene, {0.5f, 0.5f}, {0, 0}, {400, 400}));
  GameObject& later = kit::Fill(engine, "Later", nullptr);
  later.AddComponent<Canvas>().sortingOrder = 2;  // same order: after Popup, as made

  EXPECT_EQ(RootsInDrawOrder(engine), (std::vector<GameObject*>{&scene, &popup, &later, &fade}));
  Layout layout;
  layout.Build(engine);
  std::vector<std::string> roots;
  for (const LayoutNode& n : layout.nodes())
    if (n.parent < 0) roots.push_back(n.object->name());
  EXPECT_EQ(roots, (std::vector<std::string>{"Scene", "Popup", "Later", "Fade"}));
  EXPECT_EQ(layout.Hit({540, 960}).button, &on_top);

  popup.GetComponent<Canvas>()->SetEnabled(false);  // back among the order-0 roots, first of them
  layout.Build(engine);
  EXPECT_EQ(layout.Hit({540, 960}).button, &below);
}

TEST_F(LayoutTest, PressLandsOnReleaseOverTheSameButtonAndDragsScroll) {
  GameObject& root = kit::Fill(engine, "Root", nullptr);
  GameObject& view = kit::Fill(engine, "View", &root);
  GameObject& content = engine.CreateObject("Content", &view);
  content.transform().anchorMin = {0, 0};
  content.transform().anchorMax = {1, 0};
  content.transform().pivot = {0.5f, 0};
  content.transform().size = {0, 4000};
  view.AddComponent<ScrollView>().content = &content;
  GameObject& a = Box("A", &content, {0.5f, 0}, {-250, 300}, {400, 400});
  GameObject& b = Box("B", &content, {0.5f, 0}, {250, 300}, {400, 400});
  AddButton(a);
  AddButton(b);
  auto* scroll = view.GetComponent<ScrollView>();

  Layout layout;
  PointerInput input(engine);
  int64_t t = 0;
  auto tap = [&](Vec2 down, Vec2 up) {
    layout.Build(engine);
    input.Down(layout, down, t += 10'000);
    input.Move(layout, up, t += 10'000);
    input.Up(layout, up, t += 10'000);
    engine.StepFrames(1, 0.016);  // presses run in the frame's event phase
  };
  layout.Build(engine);
  Vec2 pa = Centre(layout.Find(a)->rect), pb = Centre(layout.Find(b)->rect);

  tap(pa, pa);
  EXPECT_EQ(clicks, std::vector<std::string>{"A"});
  tap(pa, {pb.x, pa.y});
  EXPECT_EQ(clicks, std::vector<std::string>{"A"}) << "released over another button: no press at all";

  // Held: the pressed look belongs to A only while the pointer stays on it.
  layout.Build(engine);
  input.Down(layout, pa, t += 10'000);
  EXPECT_EQ(input.heldButton(), a.GetComponent<Button>());
  input.Move(layout, {pb.x, pa.y}, t += 10'000);
  EXPECT_EQ(input.heldButton(), nullptr);
  input.Up(layout, {pb.x, pa.y}, t += 10'000);

  // A drag inside the scroll view scrolls it and presses nothing; let go
  // after a rest, it does not fling on.
  layout.Build(engine);
  input.Down(layout, pa, t += 10'000);
  input.Move(layout, {pa.x, pa.y - 150}, t += 10'000);
  EXPECT_EQ(input.heldButton(), nullptr);
  input.Up(layout, {pa.x, pa.y - 150}, t += 300'000);
  engine.StepFrames(3, 0.016);
  EXPECT_FLOAT_EQ(scroll->offset, 150);
  EXPECT_EQ(clicks.size(), 1u);

  layout.Build(engine);
  input.Wheel(layout, pa, -1);
  EXPECT_FLOAT_EQ(scroll->offset, 150 + PointerInput::kWheelStep);
}

// The real game scene as a player finds it at first: every button is
// pressed by a click where it is drawn, and a click never presses another one.
TEST(GameSceneClicks, EachDrawnButtonTakesItsOwnClicks) {
  Engine engine;
  const GameSceneRefs& scene = RegisterScenes(engine);
  engine.LoadScene(texts::SceneGame());
  engine.StepFrames(2, 0.02);

  std::map<const Button*, int> pressed;
  std::vector<Button*> buttons = engine.FindObjectsOfType<Button>();
  ASSERT_FALSE(buttons.empty());
  for (Button* b : buttons) b->AddListener([&pressed, b] { ++pressed[b]; });

  Layout layout;
  PointerInput input(engine);
  std::vector<std::string> open, covered;
  int64_t t = 0;
  for (Button* b : buttons) {
    layout.Build(engine);
    const LayoutNode* node = layout.Find(b->gameObject());
    if (!node || !node->rect.Overlaps(node->clip)) continue;
    Rect shown = node->rect.Intersect(node->clip);
    Vec2 p = Centre(shown);
    HitResult hit = layout.Hit(p);
    pressed.clear();
    input.Down(layout, p, t += 10'000);
    input.Up(layout, p, t += 10'000);
    engine.StepFrames(1, 0.02);
    std::string where = b->gameObject().parent()->name() + "/" + b->gameObject().name();
    for (GameObject* p = b->gameObject().parent(); p; p = p->parent())
      if (p->name().rfind("Level_", 0) == 0) where = p->name() + "/" + where;
    if (hit.button == b) {
      open.push_back(where);
      EXPECT_EQ(pressed.size(), 1u) << where;
      EXPECT_EQ(pressed[b], 1) << where;
    } else {
      // Under a cover, or not interactable: nothing at all is pressed.
      covered.push_back(where);
      EXPECT_TRUE(pressed.empty()) << where;
    }
    // The gem button opens the payout screen over the game: shut it again,
    // so the next buttons are found as a player finds them at first.
    if (UIGem* gem = scene.gem.opener; gem && gem->OpenUI) {
      engine.Advance(UIGem::kLockSeconds + 0.05, 0.02);
      gem->Btn_OpenUIGem();
      engine.Advance(UIGem::kLockSeconds + 0.05, 0.02);
    }
  }
  auto has = [](const std::vector<std::string>& list, const std::string& what) {
    return std::find(list.begin(), list.end(), what) != list.end();
  };
  EXPECT_TRUE(has(open, "Level_0/Picture/TapArea"));
  EXPECT_TRUE(has(covered, "Level_1/Buttons/PlusDamage")) << "under level 1's cover";
  EXPECT_TRUE(has(covered, "Level_2/Picture/TapArea")) << "under level 2's cover";
  // The settings button's press opened the menu over the game; the rest is about the game.
  if (scene.menu.menu) scene.menu.menu->SetActive(false);
  // So did the menu's statistics button its screen, and the no-ads buttons their confirmation.
  if (scene.feel.stats) scene.feel.stats->Close();
  if (scene.notification) scene.notification->DisablePanel();

  // The wheel over the level panels scrolls them; level 0's tap area moves
  // with its panel and still takes the clicks made where it now is.
  GameObject* tap = scene.panels[0]->Find("Picture/TapArea");
  layout.Build(engine);
  const Rect before = layout.Find(*tap)->rect;
  input.Wheel(layout, Centre(before), -1);
  layout.Build(engine);
  const Rect after = layout.Find(*tap)->rect;
  EXPECT_FLOAT_EQ(after.y, before.y - PointerInput::kWheelStep);
  auto click = [&](Vec2 p) {
    pressed.clear();
    input.Down(layout, p, t += 10'000);
    input.Up(layout, p, t += 10'000);
    engine.StepFrames(1, 0.02);
    layout.Build(engine);
  };
  // Where only the moved tap area is (below the top bar, above its old place)...
  Vec2 now_only{after.x + after.w / 2, (std::max(after.y, kTopBarHeight + 1) + before.y) / 2};
  ASSERT_LT(now_only.y, before.y);
  click(now_only);
  EXPECT_EQ(pressed[tap->GetComponent<Button>()], 1);
  EXPECT_EQ(pressed.size(), 1u);
  // ...and where only its old place is: no tap there any more.
  click({after.x + after.w / 2, (after.bottom() + before.bottom()) / 2});
  EXPECT_EQ(pressed.count(tap->GetComponent<Button>()), 0u);
  engine.Shutdown();
}

// The game as it is played to the end: scrolled all the way down, the last
// lair's two buttons stand wholly above the advertising banner and take
// clicks.
class GameSceneLayout : public testing_game::GameTest {
 protected:
  GameSceneLayout() { adOptions.fill_rate = 1; }
};

TEST_F(GameSceneLayout, ScrolledToTheEndTheLastLairsButtonsShowAboveTheBanner) {
  Install();
  Set(texts::KeyCurrentLevel(), 11);
  LaunchAndStart();
  engine->Advance(3, 0.02);  // the banner loads and the gate opens
  ASSERT_TRUE(ads->BannerVisible());
  ASSERT_TRUE(scene.adShow->CheckLoadAds);

  Layout layout;
  layout.Build(*engine);
  const LayoutNode* banner = layout.Find(*scene.adPresenter->Banner);
  ASSERT_NE(banner, nullptr);
  const float banner_top = banner->rect.y;
  ASSERT_LT(banner_top, kReferenceScreen.y);
  GameObject& levels = *scene.content->parent();
  EXPECT_LE(layout.Find(levels)->rect.bottom(), banner_top);

  levels.GetComponent<ScrollView>()->ScrollBy(1e6f);
  layout.Build(*engine);
  for (panel::ChildPath slot : {panel::kPlusDamage, panel::kMinusHealth}) {
    const LayoutNode* node = layout.Find(*part(11, slot));
    ASSERT_NE(node, nullptr);
    SCOPED_TRACE(node->object->name());
    EXPECT_EQ(node->rect.Intersect(node->clip), node->rect) << "cut off";
    EXPECT_LE(node->rect.bottom(), banner_top);
    EXPECT_EQ(layout.Hit(Centre(node->rect)).button, &AdButton(11, slot));
  }
}

}  // namespace
}  // namespace clicker
