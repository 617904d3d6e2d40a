// The engine's semantics, tested once so that game tests can rely on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/log.h"
#include "engine/engine.h"
#include "engine/ui/text.h"

namespace clicker {
namespace {

using Trace = std::vector<std::string>;

// Records its callbacks into a shared trace.
class Probe : public Component {
 public:
  // The trace is borrowed, so several probes can write into one list and their relative order
  // shows; the tag tells them apart.
  Probe(Trace* trace, std::string tag) : trace_(trace), tag_(std::move(tag)) {}
  void Awake() override { Note("Awake"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void FixedUpdate() override { Note("Fixed"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnApplicationPause(bool paused) override { Note(paused ? "Pause" : "Resume"); }
  // Not an engine callback: it leaves a mark when a test schedules it through Invoke.
  void Tick() { Note("Tick"); }
  void Tock() { Note("Tock"); }

  // Entries have the form "tag.what", for example "a.Start". Only relies on the part after the dot
  // coming last.
  void Note(const std::string& what) { trace_->push_back(tag_ + "." + what); }

 private:
  Trace* trace_;
  std::string tag_;
};

// Picks the entries that end with the suffix, in their traced order, so "Start" finds "a.Start"
// and "b.Start". The size check has to come first: for an entry shorter than the suffix the
// unsigned subtraction would wrap round and compare would throw.
std::vector<std::string> Only(const Trace& trace, const std::string& suffix) {
  std::vector<std::string> out;
  for (auto& t : trace)
    if (t.size() >= suffix.size() && t.compare(t.size() - suffix.size(), suffix.size(), suffix) == 0) out.push_back(t);
  return out;
}

// One log collects entries from the event queue, the component callbacks, the delayed call and the
// draw hook, so comparing it whole pins both the order and the number of calls.
TEST(EngineFrame, PhasesRunInOrder) {
  Engine e;
  Trace trace;
  auto& probe = e.CreateObject("a").AddComponent<Probe>(&trace, "a");
  // A delay of zero does not run the call here. It waits for the timer phase of the next frame,
  // which comes after Update.
  probe.Invoke(&Probe::Tick, 0.0);
  e.SetDrawHook([&] { trace.push_back("draw"); });
  e.Post([&] { trace.push_back("event"); });
  // Drops the "a.Awake" recorded while the component was being added, so the comparison starts
  // with the frame itself.
  trace.clear();

  e.RunFrame(20'000);  // exactly one fixed step, but the probe has not started yet
  EXPECT_EQ(trace, (Trace{"event", "a.Start", "a.Update", "a.Tick", "draw"}));

  trace.clear();
  e.RunFrame(20'000);
  // The fixed step comes before Update. Tick is absent because Invoke fires once, and Start and
  // the posted event are used up too.
  EXPECT_EQ(trace, (Trace{"a.Fixed", "a.Update", "draw"}));
}

TEST(EngineFrame, FixedStepsFollowGameTimeAndStallsAreCapped) {
  Engine e;
  Trace trace;
  e.CreateObject("a").AddComponent<Probe>(&trace, "a");
  // A frame of zero length starts the probe without adding game time, so the step counts below
  // begin from an empty carry.
  e.RunFrame(0);  // start
  trace.clear();
  e.RunFrame(50'000);  // 2 steps, 10 ms carried
  e.RunFrame(10'000);  // 1 more
  EXPECT_EQ(Only(trace, "Fixed").size(), 3u);

  trace.clear();
  // At scale 0 the real second that follows adds no game time, so no fixed step falls due and
  // nothing is stored up for later.
  e.SetTimeScale(0);
  e.RunFrame(1'000'000);
  EXPECT_TRUE(Only(trace, "Fixed").empty());
  e.SetTimeScale(1);

  // Catches what the engine logs in this scope, so that the message about the stall can be
  // counted.
  RecordingLogSink log;
  ScopedLogSink scoped(log);
  trace.clear();
  e.RunFrame(10'000'000);  // a stalled frame: 500 steps due, capped
  EXPECT_EQ(Only(trace, "Fixed").size(), static_cast<size_t>(kMaxFixedStepsPerFrame));
  // One line for the whole stall, not one for each dropped step.
  EXPECT_EQ(log.Lines().size(), 1u);
  trace.clear();
  // Had the backlog been kept, this frame would hit the cap again. A single step for 20 ms shows
  // that the excess was thrown away.
  e.RunFrame(20'000);  // the dropped time does not come back
  EXPECT_EQ(Only(trace, "Fixed").size(), 1u);
}

TEST(EngineScene, EveryAwakeBeforeAnyStartAndStartOnce) {
  Engine e;
  Trace trace;
  // The number is the key that LoadScene(3) looks up; a scene can be loaded by its name as well.
  e.RegisterScene("level", 3, [&](Engine& en) {
    en.CreateObject("a").AddComponent<Probe>(&trace, "a");
    auto& b = en.CreateObject("b");
    b.AddComponent<Probe>(&trace, "b");
    en.CreateObject("c", &b).AddComponent<Probe>(&trace, "c");
  });
  e.LoadScene(3);
  e.StepFrames(3, 0.01);
  // Comparing whole lists also proves the counts: three frames have run, yet each component has
  // one Awake and one Start.
  EXPECT_EQ(Only(trace, "Awake"), (Trace{"a.Awake", "b.Awake", "c.Awake"}));
  EXPECT_EQ(Only(trace, "Start"), (Trace{"a.Start", "b.Start", "c.Start"}));
  auto first_start = std::find(trace.begin(), trace.end(), "a.Start");
  auto last_awake = std::find(trace.begin(), trace.end(), "c.Awake");
  // Iterators into a vector compare by position, so this says that the last Awake stands before
  // the first Start. The checks above have shown that both entries exist.
  EXPECT_LT(last_awake, first_start);
}

TEST(EngineScene, InactiveObjectsWakeWhenActivatedAndSkipCallbacks) {
  Engine e;
  Trace trace;
  auto& parent = e.CreateObject("p");
  // Switched off before the child is made, so the child is inactive through its parent although
  // nothing has switched off the child itself.
  parent.SetActive(false);
  e.CreateObject("child", &parent).AddComponent<Probe>(&trace, "c");
  e.StepFrames(2, 0.02);
  EXPECT_TRUE(trace.empty());
  parent.SetActive(true);
  // Awake runs inside the SetActive call, with no frame in between, while Start still waits for
  // the next frame.
  EXPECT_EQ(trace, (Trace{"c.Awake"}));
  e.StepFrames(1, 0.02);
  EXPECT_EQ(Only(trace, "Start").size(), 1u);
}

// Starts wait in a queue only once woken, and the update lists take only
// what has started; both keep the order the components were made in. A
// Start that shows an object starts, in the same walk, what was made after
// it, and what was made before it at the next frame.
class ShowsOnStart : public Probe {
 public:
  using Probe::Probe;
  // Borrowed pointers, filled by the test after the component is made and before the first frame
  // runs its Start.
  std::vector<GameObject*> show;
  void Start() override {
    // Noted before anything is shown, so the shower's own entry comes ahead of those of the
    // objects it wakes.
    Probe::Start();
    for (GameObject* o : show) o->SetActive(true);
  }
};

TEST(EngineScene, LateWokenComponentsKeepTheOrderTheyWereMadeIn) {
  Engine e;
  Trace trace;
  auto& early = e.CreateObject("early");
  early.SetActive(false);
  early.AddComponent<Probe>(&trace, "early");
  auto& shower = e.CreateObject("shower").AddComponent<ShowsOnStart>(&trace, "shower");
  auto& late = e.CreateObject("late");
  late.SetActive(false);
  late.AddComponent<Probe>(&trace, "late");
  e.CreateObject("plain").AddComponent<Probe>(&trace, "plain");
  shower.show = {&early, &late};
  e.StepFrames(1, 0.02);
  // When the shower runs, the walk has already passed early's place but not late's. So late starts
  // between shower and plain, and early is left for the next frame.
  EXPECT_EQ(Only(trace, "Start"), (Trace{"shower.Start", "late.Start", "plain.Start"}));
  trace.clear();
  e.StepFrames(1, 0.02);
  EXPECT_EQ(Only(trace, "Start"), (Trace{"early.Start"}));
  trace.clear();
  // Early started in the second frame, after that frame's fixed step had passed. This is therefore
  // the first frame in which all four components get both Fixed and Update.
  e.StepFrames(1, 0.02);
  EXPECT_EQ(Only(trace, "Update"), (Trace{"early.Update", "shower.Update", "late.Update", "plain.Update"}));
  EXPECT_EQ(Only(trace, "Fixed"), (Trace{"early.Fixed", "shower.Fixed", "late.Fixed", "plain.Fixed"}));
}

TEST(EngineScene, LoadKeepsSurvivingObjectsAndDestroysTheRest) {
  Engine e;
  Trace trace;
  e.RegisterScene("one", 0, [&](Engine& en) {
    // Keeping an object is a choice made for each object: "service" opts out of the clearing that
    // a load does, while "local" next to it does not.
    auto& keep = en.CreateObject("service");
    keep.AddComponent<Probe>(&trace, "service");
    keep.DontDestroyOnLoad();
    en.CreateObject("local").AddComponent<Probe>(&trace, "one");
  });
  e.RegisterScene("two", 1, [&](Engine& en) { en.CreateObject("local2").AddComponent<Probe>(&trace, "two"); });
  e.LoadScene("one");
  e.StepFrames(1, 0.02);
  trace.clear();

  // An ordinary scene object, so the load that it asks for removes it as well. That is why the
  // root count below does not include it.
  auto& caller = e.CreateObject("caller");
  struct Loader : Component {
    void Update() override { engine().LoadScene("two"); }
  };
  caller.AddComponent<Loader>();
  e.StepFrames(1, 0.02);
  // The load waits for the end of the frame: "one" still updated this frame.
  EXPECT_NE(std::find(trace.begin(), trace.end(), "one.Update"), trace.end());
  EXPECT_NE(std::find(trace.begin(), trace.end(), "one.OnDestroy"), trace.end());
  EXPECT_EQ(std::find(trace.begin(), trace.end(), "service.OnDestroy"), trace.end());
  EXPECT_EQ(e.activeScene(), "two");
  EXPECT_EQ(e.roots().size(), 2u);  // service + local2
  EXPECT_NE(e.FindObjectOfType<Probe>(), nullptr);
  EXPECT_EQ(e.FindObjectsOfType<Probe>().size(), 2u);
}

TEST(EngineTimers, CallsDieWithTheirComponentAndAreNotInherited) {
  Engine e;
  Trace trace;
  auto& obj = e.CreateObject("a");
  // Due at 0.5 s, well inside the one second advanced below. A missing Tick therefore means that
  // the call was dropped, not that its time had not come.
  obj.AddComponent<Probe>(&trace, "old").Invoke(&Probe::Tick, 0.5);
  e.Destroy(obj);
  e.RunFrame(0);  // carried out, the memory freed
  // A new object may reuse the freed memory; it must not get the old call.
  e.CreateObject("b").AddComponent<Probe>(&trace, "new");
  e.Advance(1.0, 0.02);
  EXPECT_TRUE(Only(trace, "Tick").empty());
}

TEST(EngineDestroy, SelfAndOtherInsideCallbacks) {
  Engine e;
  Trace trace;
  // Removes another object and then its own from inside Update, while the engine is still walking
  // the components.
  struct Killer : Component {
    GameObject* victim = nullptr;
    void Update() override {
      engine().Destroy(*victim);
      engine().Destroy(gameObject());
    }
  };
  auto& victim = e.CreateObject("victim");
  victim.AddComponent<Probe>(&trace, "victim");
  e.CreateObject("child", &victim).AddComponent<Probe>(&trace, "child");
  auto& killer_obj = e.CreateObject("killer");
  killer_obj.AddComponent<Killer>().victim = &victim;
  // Added after Killer, so its Update comes after both Destroy calls. Finding "killer.Update" in
  // the trace shows that asking for a Destroy does not cut the object's frame short.
  killer_obj.AddComponent<Probe>(&trace, "killer");
  // The reference dangles once the frame has ended, so the later lookup goes by an id taken while
  // the object is alive.
  uint64_t victim_id = victim.id();

  e.StepFrames(1, 0.02);
  // Both still ran this frame; both are gone at its end, children included.
  EXPECT_NE(std::find(trace.begin(), trace.end(), "killer.Update"), trace.end());
  for (auto tag : {"victim.OnDestroy", "child.OnDestroy", "killer.OnDestroy"})
    EXPECT_NE(std::find(trace.begin(), trace.end(), tag), trace.end()) << tag;
  EXPECT_EQ(e.FindObject(victim_id), nullptr);
  EXPECT_TRUE(e.roots().empty());
  trace.clear();
  // Callbacks still listed for a freed object would show up here as new entries.
  e.StepFrames(2, 0.02);
  EXPECT_TRUE(trace.empty());
}

TEST(EngineDestroy, DelayedDestroyHappensAtTheEndOfTheDueFrame) {
  Engine e;
  auto& parent = e.CreateObject("spawn");
  // A prefab is a template outside the scene. It gets one Text of its own and one on a child, so
  // the copy can be checked for both field values and children.
  auto& prefab = e.CreatePrefab("coin");
  prefab.AddComponent<Text>().text = "+1";
  e.CreateObject("label", &prefab).AddComponent<Text>();

  GameObject& coin = e.Instantiate(prefab, &parent);
  EXPECT_EQ(coin.GetComponent<Text>()->text, "+1");
  EXPECT_EQ(coin.ChildCount(), 1);
  EXPECT_TRUE(coin.activeInHierarchy());
  uint64_t id = coin.id();
  e.Destroy(coin, 1.0);
  // 99 frames of 10 ms end just short of the due time of 1.0 s. The single frame after them
  // reaches it, and the coin is gone when that frame ends.
  e.Advance(0.99, 0.01);
  EXPECT_NE(e.FindObject(id), nullptr);
  e.Advance(0.01, 0.01);
  EXPECT_EQ(e.FindObject(id), nullptr);
  // The removal also takes the coin out of its parent's child list, so no dangling child is left.
  EXPECT_EQ(parent.ChildCount(), 0);
  EXPECT_EQ(e.FindObjectsOfType<Text>().size(), 0u);  // the prefab is not in the scene
}

// Waits on each kind of clock in turn and logs the time, in whole milliseconds, or the frame
// number at which it resumes. The engine and the trace are held by reference across the waits, so
// both must outlive the routine.
Routine Steps(Engine& e, Trace& trace) {
  trace.push_back("begin@" + std::to_string(e.gameTimeUs() / 1000));
  co_await WaitForSeconds{1.5};
  trace.push_back("game@" + std::to_string(e.gameTimeUs() / 1000));
  co_await WaitForSecondsRealtime{1.0};
  trace.push_back("real@" + std::to_string(e.realTimeUs() / 1000));
  co_await NextFrame{};
  trace.push_back("next@" + std::to_string(e.frameCount()));
  co_await WaitForEndOfFrame{};
  trace.push_back("eof");
}

TEST(EngineRoutines, ResumeOnTheRightClock) {
  Engine e;
  Trace trace;
  auto& owner = e.CreateObject("a").AddComponent<Probe>(&trace, "a");
  e.SetDrawHook([&] { trace.push_back("draw"); });
  e.RunFrame(0);
  trace.clear();
  owner.StartRoutine(Steps(e, trace));
  EXPECT_EQ(trace, (Trace{"begin@0"}));  // runs at once up to its first wait

  e.SetTimeScale(0.5);  // game time at half speed: 1.5 game s = 3 real s
  // 2.9 real seconds at half speed are 1.45 game seconds, just short of the 1.5 waited for; the
  // next 0.1 brings game time to exactly 1500 ms.
  e.Advance(2.9, 0.1);
  EXPECT_EQ(Only(trace, "@1500").size(), 0u);
  e.Advance(0.1, 0.1);
  EXPECT_EQ(Only(trace, "game@1500").size(), 1u);
  // The realtime wait began at 3.0 real seconds and ignores the time scale, so it ends at 4.0.
  // After this call the real clock stands at 3.9.
  e.Advance(0.9, 0.1);
  EXPECT_EQ(Only(trace, "real@4000").size(), 0u);
  e.Advance(0.1, 0.1);
  EXPECT_EQ(Only(trace, "real@4000").size(), 1u);
  // Taken before the frame runs. The routine logs this number plus one, because the count has
  // already gone up when it resumes.
  uint64_t frame = e.frameCount();
  e.RunFrame(1000);
  EXPECT_EQ(trace.back(), "eof");  // next frame, then after drawing it
  // Read from the back, the last three entries are "next", "draw" and "eof": NextFrame resumes
  // before drawing, WaitForEndOfFrame after it.
  EXPECT_EQ(trace[trace.size() - 3], "next@" + std::to_string(frame + 1));
  EXPECT_EQ(trace[trace.size() - 2], "draw");
  EXPECT_EQ(e.routineCount(), 0u);
}

// Counts once when started and once for each frame that resumes it, so after n frames the count is
// n + 1. It has no end of its own; the counter must outlive it.
Routine Forever(int& count) {
  for (;;) {
    ++count;
    co_await NextFrame{};
  }
}

TEST(EngineRoutines, StopWhenTheOwnerIsDeactivatedOrDestroyed) {
  Engine e;
  Trace trace;
  auto& a = e.CreateObject("a").AddComponent<Probe>(&trace, "a");
  auto& b = e.CreateObject("b").AddComponent<Probe>(&trace, "b");
  int runs_a = 0, runs_b = 0;
  a.StartRoutine(Forever(runs_a));
  b.StartRoutine(Forever(runs_b));
  e.StepFrames(3, 0.02);
  // One run at StartRoutine plus three frames.
  EXPECT_EQ(runs_a, 4);
  a.gameObject().SetActive(false);
  // Asked for between frames, so it is carried out at the start of the next frame, before the
  // routine could resume. That keeps runs_b at 4.
  e.Destroy(b.gameObject());
  e.StepFrames(3, 0.02);
  // Deactivating ended the routine for good; switching the object on again does not pick it up
  // where it stopped.
  a.gameObject().SetActive(true);
  e.StepFrames(3, 0.02);
  EXPECT_EQ(runs_a, 4);
  EXPECT_EQ(runs_b, 4);
  EXPECT_EQ(e.routineCount(), 0u);
}

// The wait comes first so that the exception is thrown while a frame resumes the routine, not
// inside StartRoutine.
Routine FailsAfterAFrame() {
  co_await NextFrame{};
  throw std::runtime_error("the save is damaged");
}

// A routine's exception reaches whoever runs the frame, as a callback's
// would, instead of ending the process; the engine stays usable.
TEST(EngineRoutines, AnExceptionLeavesTheFrameAndTheRoutineEnds) {
  Engine e;
  Trace trace;
  auto& a = e.CreateObject("a").AddComponent<Probe>(&trace, "a");
  a.StartRoutine(FailsAfterAFrame());
  EXPECT_THROW(e.StepFrames(1, 0.02), std::runtime_error);
  EXPECT_EQ(e.routineCount(), 0u);
  int runs = 0;
  a.StartRoutine(Forever(runs));
  auto& b = e.CreateObject("b");
  const uint64_t b_id = b.id();
  // Checks that the destroy queue still works after a frame that was left by an exception.
  e.Destroy(b);
  e.StepFrames(2, 0.02);
  // One run at the start plus two frames, so new routines run normally after the failure.
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(e.FindObject(b_id), nullptr) << "destroys still happen after the failed frame";
}

TEST(EngineEvents, PostedWorkRunsOnTheFrameAndIsDroppedForDeadOwners) {
  Engine e;
  Trace trace;
  auto& a = e.CreateObject("a").AddComponent<Probe>(&trace, "a");
  int ran = 0;
  // Post is called from another thread, but the work itself runs in RunFrame on the test's thread.
  // The join makes sure that both posts are queued and that the counter is read without a race.
  std::thread worker([&] {
    e.Post([&] { ++ran; });
    // Names a component as owner, which ties the work to its life. The step of 10 makes it plain
    // which of the two ran: 1 means the free one alone, 11 would mean both.
    e.Post([&] { ran += 10; }, &a);
  });
  worker.join();
  // The removal is carried out before the frame handles its events, so the owner is already dead
  // when its work comes up.
  e.Destroy(a.gameObject());
  EXPECT_EQ(ran, 0);
  e.RunFrame(1000);
  EXPECT_EQ(ran, 1);
}

TEST(EngineApplication, PauseReachesComponentsAndShutdownDestroysAll) {
  Engine e;
  Trace trace;
  e.CreateObject("a").AddComponent<Probe>(&trace, "a");
  e.SetApplicationPaused(true);
  e.SetApplicationPaused(false);
  e.Shutdown();
  // No frame has run, hence no Start: pause and resume reach a component that has been woken but
  // not started.
  EXPECT_EQ(trace, (Trace{"a.Awake", "a.Pause", "a.Resume", "a.OnDestroy"}));
  EXPECT_TRUE(e.roots().empty());
}

// A component that removes its own object at creation (a second instance of
// a single-instance kind): in a scene built between frames, in one built at
// the end of a frame, and when added alone. The object goes once the Awake
// pass is over, before anything starts; nothing walks what it freed.
TEST(EngineDestroy, AnObjectDestroyedFromAwakeGoesBeforeAnythingStarts) {
  struct SelfDestroying : Component {
    explicit SelfDestroying(Trace* t) : trace(t) {}
    Trace* trace;
    void Awake() override {
      trace->push_back("self.Awake");
      engine().Destroy(gameObject());
    }
    void Start() override { trace->push_back("self.Start"); }
    void OnDestroy() override { trace->push_back("self.OnDestroy"); }
  };
  Trace trace;
  auto build = [&](Engine& en) {
    en.CreateObject("before").AddComponent<Probe>(&trace, "before");
    auto& doomed = en.CreateObject("doomed");
    // Placed ahead of its sibling and of the child, so both still have their Awake to come when
    // the Destroy is asked for. The expected trace shows that they get it.
    doomed.AddComponent<SelfDestroying>(&trace);
    doomed.AddComponent<Probe>(&trace, "sibling");
    en.CreateObject("child", &doomed).AddComponent<Probe>(&trace, "child");
    en.CreateObject("after").AddComponent<Probe>(&trace, "after");
  };
  // First every Awake, the doomed ones included, then the removal of the whole subtree, then Start
  // for the two that are left.
  const Trace expected = {"before.Awake",   "self.Awake",        "sibling.Awake",   "child.Awake",  "after.Awake",
                          "self.OnDestroy", "sibling.OnDestroy", "child.OnDestroy", "before.Start", "after.Start"};
  for (bool in_frame : {false, true}) {
    SCOPED_TRACE(in_frame ? "loaded at the end of a frame" : "loaded between frames");
    Engine e;
    trace.clear();
    e.RegisterScene("scene", 0, build);
    if (in_frame) {
      struct Loader : Component {
        void Update() override {
          engine().LoadScene("scene");
          SetEnabled(false);
        }
      };
      // Has no Probe, so the loader leaves nothing in the trace and both ways of loading can be
      // held against the same expected list.
      e.CreateObject("loader").AddComponent<Loader>();
      e.StepFrames(1, 0.02);
    } else {
      e.LoadScene("scene");
    }
    // Checked before another frame runs: the object is gone as soon as the load is complete.
    EXPECT_EQ(e.FindObjectsOfType<SelfDestroying>().size(), 0u);
    e.StepFrames(2, 0.02);
    Trace lifecycle;
    // Drops the per-frame callbacks, since the order of waking, starting and destroying is what is
    // compared.
    for (const auto& line : trace)
      if (line.find("Update") == std::string::npos && line.find("Fixed") == std::string::npos)
        lifecycle.push_back(line);
    EXPECT_EQ(lifecycle, expected);
  }

  Engine e;
  trace.clear();
  auto& alone = e.CreateObject("alone");
  // The id is needed because the object is freed before AddComponent returns; after that call
  // neither "alone" nor the returned component may be used.
  const uint64_t id = alone.id();
  alone.AddComponent<SelfDestroying>(&trace);
  EXPECT_EQ(e.FindObject(id), nullptr);
  EXPECT_EQ(trace, (Trace{"self.Awake", "self.OnDestroy"}));
}

// A Destroy asked for between frames (a test, a tool) waits for the next
// flush point; until then the object is there and no OnDestroy has run.
struct FlushPoint {
  // Also becomes part of the generated test's name, so it must be unique in the list and made of
  // characters that GoogleTest accepts there.
  const char* name;
  // Brings the engine to the flush point. It is handed the trace because the cases are built
  // before any test has one.
  std::function<void(Engine&, Trace&)> reach;
  Trace starts;  // how the trace goes on from there
};
// GoogleTest finds this by its name and the argument's namespace, and prints the case's name
// instead of the raw bytes of the struct.
void PrintTo(const FlushPoint& point, std::ostream* os) { *os << point.name; }

class EngineDestroyBetweenFrames : public ::testing::TestWithParam<FlushPoint> {};

TEST_P(EngineDestroyBetweenFrames, WaitsForTheNextFlushPoint) {
  Engine e;
  Trace trace;
  e.RegisterScene("next", 0, [&](Engine& en) { en.CreateObject("scene").AddComponent<Probe>(&trace, "scene"); });
  auto& victim = e.CreateObject("victim");
  victim.DontDestroyOnLoad();  // only the Destroy can remove it
  victim.AddComponent<Probe>(&trace, "victim");
  e.CreateObject("other").AddComponent<Probe>(&trace, "other");
  const uint64_t id = victim.id();
  trace.clear();

  e.Destroy(victim);
  EXPECT_NE(e.FindObject(id), nullptr);
  EXPECT_TRUE(trace.empty());
  GetParam().reach(e, trace);
  EXPECT_EQ(e.FindObject(id), nullptr);
  const Trace& starts = GetParam().starts;
  // Stops the test here if the trace is too short; the range built on the next line would
  // otherwise run past its end.
  ASSERT_GE(trace.size(), starts.size());
  // Compares the beginning alone, because a whole frame goes on to add more entries, such as
  // updates, after the ones that matter here.
  EXPECT_EQ(Trace(trace.begin(), trace.begin() + static_cast<std::ptrdiff_t>(starts.size())), starts);
}

// Each case pins what stands next to "victim.OnDestroy". A frame destroys before it starts
// "other", a load clears the old scene before it builds the new one, and an Awake pass destroys
// after its last Awake.
INSTANTIATE_TEST_SUITE_P(Points, EngineDestroyBetweenFrames,
                         ::testing::Values(FlushPoint{"TheNextFrameBeforeAnyCallback",
                                                      [](Engine& e, Trace&) { e.RunFrame(20'000); },
                                                      {"victim.OnDestroy", "other.Start"}},
                                           FlushPoint{"ASceneLoadBeforeTheSceneIsBuilt",
                                                      [](Engine& e, Trace&) { e.LoadScene("next"); },
                                                      {"victim.OnDestroy", "other.OnDestroy", "scene.Awake"}},
                                           FlushPoint{"TheEndOfAnAwakePass",
                                                      [](Engine& e, Trace& trace) {
                                                        // Adding a component to an active object is an Awake
                                                        // pass of its own, so this one line reaches a flush
                                                        // point without a frame.
                                                        e.CreateObject("new").AddComponent<Probe>(&trace, "new");
                                                      },
                                                      {"new.Awake", "victim.OnDestroy"}}),
                         [](const ::testing::TestParamInfo<FlushPoint>& info) { return std::string(info.param.name); });

Routine DestroyOwnObject(Engine& e, GameObject& object, Trace& trace) {
  e.Destroy(object);
  // Logged after the Destroy call, so its place ahead of "owner.OnDestroy" proves that the call
  // returned with the object still alive.
  trace.push_back("asked");
  co_await NextFrame{};
  trace.push_back("resumed");
}

// A routine that removes its own object: the removal waits for the step to
// end (between frames: that step's end; in a frame: the frame's end), and
// the routine is dropped, never resumed.
TEST(EngineDestroy, ARoutineRemovingItsOwnObjectEndsItsStepFirst) {
  for (bool in_frame : {false, true}) {
    SCOPED_TRACE(in_frame ? "started in a frame" : "started between frames");
    Engine e;
    Trace trace;
    auto& owner = e.CreateObject("owner").AddComponent<Probe>(&trace, "owner");
    const uint64_t id = owner.gameObject().id();
    struct Starter : Component {
      // Empty until the test sets it, so an Update without work does nothing.
      std::function<void()> start;
      void Update() override {
        // The exchange empties the member before the call is made, so later updates find nothing
        // to run and the routine is started once.
        if (start) std::exchange(start, nullptr)();
      }
    };
    auto start = [&] { owner.StartRoutine(DestroyOwnObject(e, owner.gameObject(), trace)); };
    e.RunFrame(0);
    trace.clear();
    if (in_frame) {
      e.CreateObject("starter").AddComponent<Starter>().start = start;
      e.RunFrame(0);  // the starter starts
      e.RunFrame(0);  // and starts the routine in its Update
    } else {
      start();
    }
    EXPECT_EQ(e.FindObject(id), nullptr);
    EXPECT_EQ(Only(trace, "OnDestroy"), (Trace{"owner.OnDestroy"}));
    // If "asked" were missing, find would return end, which is not less than any position, and the
    // check would fail.
    EXPECT_LT(std::find(trace.begin(), trace.end(), "asked"), std::find(trace.begin(), trace.end(), "owner.OnDestroy"));
    // Gives the dropped routine two frames in which a leftover NextFrame wait would resume it.
    e.StepFrames(2, 0.02);
    EXPECT_EQ(std::find(trace.begin(), trace.end(), "resumed"), trace.end());
    EXPECT_EQ(e.routineCount(), 0u);
  }
}

TEST(EngineScene, ARootMadeLastSiblingIsDrawnOverTheOthers) {
  Engine e;
  auto& a = e.CreateObject("a");
  auto& b = e.CreateObject("b");
  auto& c = e.CreateObject("c");
  a.SetAsLastSibling();
  std::vector<GameObject*> order;
  // The roots are held through smart pointers; the raw pointers are copied out to compare identity
  // and order.
  for (auto& root : e.roots()) order.push_back(root.get());
  EXPECT_EQ(order, (std::vector<GameObject*>{&b, &c, &a}));
  EXPECT_EQ(a.GetSiblingIndex(), 2);
  // The prefab is not among the roots, so the call must neither add it there nor disturb their
  // number.
  e.CreatePrefab("p").SetAsLastSibling();  // outside the scene: no effect
  EXPECT_EQ(e.roots().size(), 3u);
}

}  // namespace
}  // namespace clicker
