// The level panels' labels as the window draws them, in every state a panel
// goes through and with every value at its largest: no two labels of a panel
// (or of the top bar) overlap, none is drawn smaller than its style asks
// for, and a button's label takes one line clear of its edges; the same for
// the gem panel, but for its buttons' lines. Drawn by the real renderer and
// fonts into a software surface.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/game_fixture.h"
#include "desktop/renderer.h"
#include "desktop/textures.h"
#include "engine/ui/button.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_view.h"
#include "ui/level_panel_view.h"
#include "ui/ui_gem.h"

namespace clicker::testing_game {
namespace {

struct Values {
  const char* name;
  int grants;  // every buff counter of every level
  int health;  // every lair that is not beaten
  int coins;
};
struct Case {
  Values values;
  const char* language;
  // The stored CurrentLevel: levels up to it open, the lairs below it beaten
  // (at the last level all of them). Together the cases show every look:
  // closed, next, locked, open, under attack, beaten, and the last one beaten.
  int current;
  bool cheats;  // tester mode: a press grants at once, so each panel shows its grant
};

std::string Name(const testing::TestParamInfo<Case>& info) {
  const Case& c = info.param;
  return std::string(c.values.name) + "_" + c.language + "_Level" + std::to_string(c.current) +
         (c.cheats ? "_Granting" : "_Resting");
}

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.values.name << " values, " << c.language << ", CurrentLevel " << c.current << (c.cheats ? ", granting" : "");
}

std::vector<Case> Cases() {
  const Values values[] = {{"Fresh", 0, 1, 0}, {"Largest", INT_MAX, INT_MAX, INT_MAX}};
  std::vector<Case> cases;
  for (const Values& v : values)
    for (const char* language : {"English", "Russian", "Spanish"})
      for (int current : {0, 5, 11})
        for (bool cheats : {false, true}) cases.push_back({v, language, current, cheats});
  return cases;
}

class PanelLabels : public GameTest, public testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(0), 0);
    ASSERT_EQ(TTF_Init(), 0);
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, 1080, 1920, 32, SDL_PIXELFORMAT_RGB888);
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    ASSERT_NE(renderer_, nullptr);
    sprites_ = std::make_unique<SpriteCache>(renderer_);
    texts_ = std::make_unique<TextCache>(renderer_);
    std::string error;
    ASSERT_TRUE(texts_->LoadFonts(texts::FontRegular(), texts::FontBold(), error)) << error;
    draw_ = std::make_unique<Renderer>(renderer_, *sprites_, *texts_);
  }
  void TearDown() override {
    GameTest::TearDown();
    draw_.reset();
    sprites_.reset();
    texts_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    TTF_Quit();
    SDL_Quit();
  }

  // The save of the case, then a launch on it.
  void Play(const Case& c) {
    Install();
    store.SetString(texts::KeyLanguage(), c.language);
    Set(texts::KeyCurrentLevel(), c.current);
    Set(texts::KeyCoins(), c.values.coins);
    for (int level = 0; level < kLevelCount; ++level) {
      for (AdBuffKind kind : kAdBuffKinds) Set(AdBuffNamesOf(kind).granted(level), c.values.grants);
      const bool beaten = level < c.current || c.current == LevelSystem::kLastLevel;
      if (level % 2 == 1) Set(texts::KeyEnemyHealth(level), beaten ? 0 : c.values.health);
    }
    LaunchAndStart();
    engine->Advance(1.5);
    for (int level = 0; level < kLevelCount; ++level) {
      buff(level).Cheats = c.cheats;
      if (!c.cheats) continue;
      for (int i = 0; i < part(level, panel::kButtons)->ChildCount(); ++i)
        part(level, panel::kButtons)->GetChild(i)->GetComponent<Button>()->Click();
    }
    if (!c.cheats && ADShow::Instance) {
      // Just after a grant: the buttons rest, each with its countdown.
      ADShow::Instance->AdsDissable();
      ADShow::Instance->CheckLoadAds = false;
      ADShow::Instance->ValueWait = 3;
    }
    // The grants' cards mid-way, the resting buttons' countdowns showing.
    engine->Advance(0.5);
    if (!c.cheats) {
      ASSERT_TRUE(part(0, panel::kPlusGold)->Find("Wait")->activeInHierarchy());
    }
  }

  // The labels drawn with the content scrolled so that `level` is in sight.
  std::vector<DrawnLabel> DrawAt(int level) {
    auto* scroll = scene.content->parent()->GetComponent<ScrollView>();
    layout_.Build(*engine);
    scroll->offset = static_cast<float>(level) * (kPanelHeight + kPanelGap);
    layout_.Build(*engine);
    std::vector<DrawnLabel> labels;
    draw_->RecordLabels(&labels);
    draw_->Draw(layout_, Viewport::Fit(1080, 1920), DrawState{});
    draw_->RecordLabels(nullptr);
    return labels;
  }

  static bool Under(const GameObject* object, const GameObject* ancestor) {
    for (; object; object = object->parent())
      if (object == ancestor) return true;
    return false;
  }
  static std::string Path(const GameObject* object) {
    std::string path;
    for (; object; object = object->parent()) path = "/" + object->name() + path;
    return path;
  }
  static bool Overlap(const SDL_Rect& a, const SDL_Rect& b) {
    // One pixel of anti-aliased edge may touch.
    return a.x + 1 < b.x + b.w && b.x + 1 < a.x + a.w && a.y + 1 < b.y + b.h && b.y + 1 < a.y + a.h;
  }

  // A button's label on one line, clear of the button's sides: a wrapped
  // one crowds the button's edges.
  void OneLineInItsButton(const DrawnLabel& label) {
    const GameObject* owner = label.node->object->parent();
    if (!owner || !owner->GetComponent<Button>()) return;
    const LayoutNode* button = layout_.Find(*owner);
    ASSERT_TRUE(button);
    const SDL_Rect b = Viewport::Fit(1080, 1920).Px(button->rect);
    const std::string what = Path(label.node->object) + " \"" + label.node->text->text + "\"";
    EXPECT_LT(label.box.h, 2 * label.px) << what << " takes two lines";
    constexpr int kSide = 8;
    EXPECT_GE(label.box.x, b.x + kSide) << what << " touches its button's left edge";
    EXPECT_LE(label.box.x + label.box.w, b.x + b.w - kSide) << what << " touches its button's right edge";
  }

  // Checks the labels of `root` among `all`: the ones an active cover of the
  // panel hides are left out (the cover is opaque and drawn over them).
  // With `buttons`, every button's label is one line clear of its edges.
  void Check(const std::vector<DrawnLabel>& all, const GameObject* root, const std::vector<const GameObject*>& covers,
             bool buttons = false) {
    std::vector<const DrawnLabel*> shown;
    for (const DrawnLabel& label : all) {
      const GameObject* object = label.node->object;
      if (!Under(object, root)) continue;
      bool hidden = false;
      for (const GameObject* cover : covers)
        if (cover->activeInHierarchy() && !Under(object, cover)) hidden = true;
      if (hidden) continue;
      shown.push_back(&label);
      EXPECT_GE(label.px, label.asked_px - 1) << Path(object) << " \"" << label.node->text->text << "\" shrank";
      if (buttons) OneLineInItsButton(label);
    }
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t j = i + 1; j < shown.size(); ++j)
        EXPECT_FALSE(Overlap(shown[i]->box, shown[j]->box))
            << Path(shown[i]->node->object) << " \"" << shown[i]->node->text->text << "\" overlaps "
            << Path(shown[j]->node->object) << " \"" << shown[j]->node->text->text << "\"";
  }

  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<SpriteCache> sprites_;
  std::unique_ptr<TextCache> texts_;
  std::unique_ptr<Renderer> draw_;
  Layout layout_;
};

TEST_P(PanelLabels, NeverOverlapNorShrink) {
  const Case& c = GetParam();
  Play(c);
  for (int level = 0; level < kLevelCount; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    GameObject& p = panel(level);
    std::vector<const GameObject*> covers;
    for (panel::ChildPath cover : {panel::kClosedCover, panel::kNextCover, panel::kLockCover})
      if (level % 2 == 1 ? cover.child >= 3 : cover.child == 3)
        if (GameObject* obj = panel::Part(&p, cover)) covers.push_back(obj);
    const std::vector<DrawnLabel> labels = DrawAt(level);
    Check(labels, &p, covers, true);
    if (level == 0) Check(labels, scene.coinLabel->gameObject().parent(), {}, true);
  }
  // The gem panel over the scene: its rows, and at the last level with the
  // coins there, the details button beside the promo-code one.
  ASSERT_TRUE(scene.gem.gemButton->Click());
  engine->Advance(UIGem::kLockSeconds + 0.05, 0.02);
  ASSERT_TRUE(scene.gem.opener->OpenUI);
  Check(DrawAt(0), scene.gem.panel, {});
}

INSTANTIATE_TEST_SUITE_P(EveryStateAndValue, PanelLabels, testing::ValuesIn(Cases()), Name);

}  // namespace
}  // namespace clicker::testing_game
