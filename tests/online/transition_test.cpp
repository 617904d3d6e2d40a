// The colour fade around a scene load, on two small scenes of its own.
#include "online/transition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/ui/build_kit.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "online/scene_transition.h"

namespace clicker {
namespace {

class TransitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a", "b"})
      engine.RegisterScene(name, name[0] == 'a' ? 0 : 1, [name](Engine& e) {
        kit::AddImage(kit::Fill(e, std::string("Backdrop_") + name, nullptr), {0.2f, 0.1f, 0.3f, 1});
      });
    engine.LoadScene("a");
    engine.SetDrawHook([this] {
      Drawn d{engine.activeScene(), -1, false};
      if (GameObject* canvas = Canvas()) {
        d.alpha = canvas->GetChild(0)->GetComponent<Image>()->color.a;
        d.on_top = RootsInDrawOrder(engine).back() == canvas;
      }
      drawn.push_back(d);
    });
  }

  GameObject* Canvas() const {
    for (auto& root : engine.roots())
      if (root->name() == "TransitionCanvas") return root.get();
    return nullptr;
  }

  struct Drawn {
    std::string scene;
    float alpha;  // -1: no fade
    bool on_top;
  };
  Engine engine;
  std::vector<Drawn> drawn;
};

// No cover or uncover frames: drawn covered, the scene loads at the end of
// that frame, the next is drawn uncovered and the canvas goes after it.
TEST_F(TransitionTest, DurationZeroCoversForOneFrameAndLoadsBehindIt) {
  Transition::LoadLevel(engine, "b", 0, {0, 0, 0, 1});
  ASSERT_NE(Canvas(), nullptr);
  EXPECT_EQ(Canvas()->GetChild(0)->GetComponent<Image>()->color.a, 1) << "covered by the first step";
  engine.StepFrames(1, 1.0 / 60);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].scene, "a");
  EXPECT_EQ(drawn[0].alpha, 1);
  EXPECT_EQ(engine.activeScene(), "b") << "loaded at the end of the covered frame";
  ASSERT_NE(Canvas(), nullptr) << "the canvas survives the load";
  engine.StepFrames(1, 1.0 / 60);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[1].scene, "b");
  EXPECT_EQ(drawn[1].alpha, 0);
  EXPECT_TRUE(drawn[1].on_top) << "over the roots the new scene made";
  EXPECT_EQ(Canvas(), nullptr) << "gone one frame after the load";
  EXPECT_EQ(Transition::canvasObject.get(), nullptr);
}

// A scene transition's settings make the fade: half the duration to cover,
// the load, half to uncover, in the overlay's colour, over the new scene.
TEST_F(TransitionTest, PerformTransitionFadesOverHalfTheDurationEachWay) {
  auto& settings = engine.CreateObject("Settings").AddComponent<SceneTransition>();
  settings.scene = "b";
  settings.duration = 1;
  settings.color = {0.8f, 0.1f, 0.1f, 0.5f};
  settings.PerformTransition();
  const Color c = Canvas()->GetChild(0)->GetComponent<Image>()->color;
  EXPECT_EQ((Color{c.r, c.g, c.b, 1}), (Color{0.8f, 0.1f, 0.1f, 1}));
  EXPECT_FALSE(Canvas()->GetChild(0)->GetComponent<Image>()->raycastTarget);

  for (int i = 0; i < 120 && Canvas(); ++i) engine.StepFrames(1, 0.02);
  ASSERT_EQ(Canvas(), nullptr);
  size_t first_b = 0;
  while (first_b < drawn.size() && drawn[first_b].scene == "a") ++first_b;
  ASSERT_LT(first_b, drawn.size());
  // 0.5 s at 20 ms a frame, the first frame counted twice (its first step
  // and its end), each way.
  EXPECT_NEAR(first_b * 0.02, 0.5, 0.05);
  EXPECT_NEAR((drawn.size() - first_b) * 0.02, 0.5, 0.05);
  EXPECT_FLOAT_EQ(drawn[first_b - 1].alpha, 0.5f) << "fully covered (the colour's own alpha) as the scene changes";
  for (size_t i = 1; i < first_b; ++i) EXPECT_GE(drawn[i].alpha, drawn[i - 1].alpha);
  for (size_t i = first_b + 1; i < drawn.size(); ++i) EXPECT_LE(drawn[i].alpha, drawn[i - 1].alpha);
  EXPECT_FLOAT_EQ(drawn.back().alpha, 0);
  for (size_t i = first_b; i < drawn.size(); ++i) EXPECT_TRUE(drawn[i].on_top);
}

}  // namespace
}  // namespace clicker
