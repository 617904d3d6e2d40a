// What lets the window's loop sleep between frames: when the engine next
// has work, which changes move the layout, and the kinds of component the
// front end keeps track of.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/ui/animation.h"
#include "engine/ui/audio_source.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_view.h"

namespace clicker {
namespace {

class Idle : public Component {
 public:
  void Tick() {}
};
class Fixed : public Component {
 public:
  int quiet = kQuietStepsByDefault;
  void FixedUpdate() override {}
  int QuietFixedSteps() const override { return quiet; }
};
class Waits : public Component {
 public:
  std::function<Routine()> routine;
  void Start() override { StartRoutine(routine()); }
};

// (A component new to the scene waits for its first fixed step, which tells
// whether it does fixed work: the routines' waits are shorter than that.)
struct WorkCase {
  std::string name;
  std::function<void(Engine&, GameObject&)> arrange;
  int64_t expected;  // real microseconds until the engine has work
};

void PrintTo(const WorkCase& c, std::ostream* os) { *os << c.name; }

class UntilNextWork : public ::testing::TestWithParam<WorkCase> {};

TEST_P(UntilNextWork, IsTheEarliestWorkDue) {
  Engine e;
  e.SetTimeScale(1);
  GameObject& obj = e.CreateObject("o");
  obj.AddComponent<Idle>();
  e.StepFrames(2, 0.02);  // started; its unused FixedUpdate has left the fixed steps
  GetParam().arrange(e, obj);
  EXPECT_EQ(e.UntilNextWorkUs(), GetParam().expected);
}

Routine WaitGame() { co_await WaitForSeconds{0.05}; }
Routine WaitReal() { co_await WaitForSecondsRealtime{0.08}; }
Routine WaitFrame() { co_await NextFrame{}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, UntilNextWork,
    ::testing::Values(
        WorkCase{"Nothing", [](Engine&, GameObject&) {}, Engine::kNoWork},
        WorkCase{"PostedWork", [](Engine& e, GameObject&) { e.Post([] {}); }, 0},
        WorkCase{"ComponentNotStarted", [](Engine&, GameObject& o) { o.AddComponent<Idle>(); }, 0},
        WorkCase{"TimedCall", [](Engine&, GameObject& o) { o.GetComponent<Idle>()->Invoke(&Idle::Tick, 0.5); },
                 500'000},
        WorkCase{"TimedCallAtHalfSpeed",
                 [](Engine& e, GameObject& o) {
                   e.SetTimeScale(0.5);
                   o.GetComponent<Idle>()->Invoke(&Idle::Tick, 0.5);
                 },
                 1'000'000},
        WorkCase{"TimeStopped",
                 [](Engine& e, GameObject& o) {
                   e.SetTimeScale(0);
                   o.GetComponent<Idle>()->Invoke(&Idle::Tick, 0.5);
                 },
                 Engine::kNoWork},
        // A few fixed steps at a time.
        WorkCase{"FixedWork",
                 [](Engine& e, GameObject& o) {
                   o.AddComponent<Fixed>();
                   e.RunFrame(0);
                 },
                 (Component::kQuietStepsByDefault + 1) * kFixedStepUs},
        // Up to the step that does something, at most a frame's catch-up.
        WorkCase{"FixedWorkQuietForNineSteps",
                 [](Engine& e, GameObject& o) {
                   o.AddComponent<Fixed>().quiet = 9;
                   e.RunFrame(0);
                 },
                 10 * kFixedStepUs},
        WorkCase{"FixedWorkQuietForever",
                 [](Engine& e, GameObject& o) {
                   o.AddComponent<Fixed>().quiet = Component::kQuietForever;
                   e.RunFrame(0);
                 },
                 (kMaxFixedStepsPerFrame - 1) * kFixedStepUs},
        WorkCase{"TheLeastQuietDecides",
                 [](Engine& e, GameObject& o) {
                   o.AddComponent<Fixed>().quiet = Component::kQuietForever;
                   o.AddComponent<Fixed>().quiet = 2;
                   e.RunFrame(0);
                 },
                 3 * kFixedStepUs},
        WorkCase{"RoutineOnGameTime",
                 [](Engine& e, GameObject& o) {
                   o.AddComponent<Waits>().routine = WaitGame;
                   e.RunFrame(0);
                 },
                 50'000},
        WorkCase{"RoutineOnRealTime",
                 [](Engine& e, GameObject& o) {
                   o.AddComponent<Waits>().routine = WaitReal;
                   e.RunFrame(0);
                 },
                 80'000},
        WorkCase{"RoutineWaitingForAFrame",
                 [](Engine& e, GameObject& o) {
                   o.AddComponent<Waits>().routine = WaitFrame;
                   e.RunFrame(0);
                 },
                 0},
        WorkCase{"DelayedDestroy", [](Engine& e, GameObject&) { e.Destroy(e.CreateObject("later"), 0.75); }, 750'000}),
    [](const ::testing::TestParamInfo<WorkCase>& info) { return info.param.name; });

TEST(Rest, WorkPostedFromAnotherThreadCallsTheWakeHook) {
  Engine e;
  int woken = 0;
  e.SetWakeHook([&woken] { ++woken; });
  std::thread([&e] { e.Post([] {}); }).join();
  EXPECT_EQ(woken, 1);
  e.SetWakeHook(nullptr);
  e.Post([] {});
  EXPECT_EQ(woken, 1);
}

// Each change that can move something on the screen moves the layout's
// version, so a layout is built again exactly when it may have changed.
TEST(Rest, SettersMoveTheLayoutAndLayoutsAreBuiltOnlyThen) {
  Engine e;
  GameObject& root = e.CreateObject("root");
  GameObject& child = e.CreateObject("child", &root);
  Image& image = child.AddComponent<Image>();
  auto& animation = child.AddComponent<Animation>();
  auto clip = std::make_shared<AnimationClip>();
  clip->name = "grow";
  clip->curves = {{AnimatedProperty::Scale, {{{0, 1}, {1, 2}}}}};
  animation.clips = {clip};
  auto& scroll = root.AddComponent<ScrollView>();
  e.StepFrames(1, 0.016);

  Layout layout;
  EXPECT_TRUE(layout.Refresh(e));
  EXPECT_FALSE(layout.Refresh(e)) << "nothing changed";
  // Reads move nothing.
  (void)std::as_const(child).transform();
  image.color = {1, 0, 0, 1};  // a look, not a place: the renderer compares looks itself
  EXPECT_FALSE(layout.Refresh(e));

  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"a transform written",
       [&] {
         child.transform().size = {10, 10};
       }},
      {"deactivated", [&] { child.SetActive(false); }},
      {"activated", [&] { child.SetActive(true); }},
      {"a component disabled", [&] { image.SetEnabled(false); }},
      {"a component enabled", [&] { image.SetEnabled(true); }},
      {"a component added", [&] { child.AddComponent<Image>(); }},
      {"an object added", [&] { e.CreateObject("more", &root); }},
      {"a sibling moved", [&] { root.GetChild(0)->SetAsLastSibling(); }},
      {"reparented", [&] { child.SetParent(nullptr); }},
      {"an animation frame",
       [&] {
         animation.Play();
         e.StepFrames(1, 0.1);
       }},
      {"scrolled",
       [&] {
         scroll.SetExtents(100, 1000);
         scroll.ScrollBy(30);
       }},
      {"destroyed", [&] { e.Destroy(child); }},
  };
  for (const auto& [what, change] : changes) {
    layout.Refresh(e);
    change();
    EXPECT_TRUE(layout.Refresh(e)) << what;
  }
  // Setting what already holds moves nothing.
  layout.Refresh(e);
  root.SetActive(true);
  scroll.SetEnabled(true);
  EXPECT_FALSE(layout.Refresh(e));
}

TEST(Rest, TrackedComponentsFollowAdditionsAndDestruction) {
  Engine e;
  GameObject& a = e.CreateObject("a");
  auto& first = a.AddComponent<AudioSource>();
  a.AddComponent<Image>();
  const auto& sources = e.TrackedComponents<AudioSource>();
  EXPECT_EQ(sources, std::vector<Component*>{&first});
  GameObject& b = e.CreateObject("b");
  auto& second = b.AddComponent<AudioSource>();
  EXPECT_EQ(sources, (std::vector<Component*>{&first, &second}));
  // A prefab's are not in the scene.
  e.CreatePrefab("p").AddComponent<AudioSource>();
  EXPECT_EQ(sources.size(), 2u);
  e.Destroy(a);
  e.StepFrames(1, 0.016);
  EXPECT_EQ(sources, std::vector<Component*>{&second});
}

}  // namespace
}  // namespace clicker
