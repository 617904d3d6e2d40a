#pragma once
// The engine: owns the scene tree and runs frames.
//
// One frame, in this order:
//   1. advance the clocks: real time by the frame's real length, game time by
//      that times the time scale;
//   2. fixed steps: while the accumulator holds a whole 20 ms step (at most
//      kMaxFixedStepsPerFrame), FixedUpdate of every live component in
//      creation order;
//   3. queued events (input, HTTP completions, provider events);
//   4. Start of components that have not started;
//   5. Update;
//   6. due timed calls in due order, then routines whose wait is over;
//   7. draw (a hook set by the front end), then end-of-frame routines;
//   8. destruction and scene loads requested during the frame, then the
//      store's write-behind tick.
// Anything added during a phase (components, timed calls) first runs in the
// next one; anything destroyed is skipped, never touched.
//
// Destroy and LoadScene only ask; the engine carries them out at a flush
// point, when the outermost engine call that runs game code ends: the end of
// a frame (phase 8), the end of an Awake pass or of a routine step run
// between frames. A frame also starts with a flush (for what was asked
// between frames), and so do LoadScene and Shutdown when called from outside
// the engine.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/routine.h"
#include "engine/timers.h"

namespace clicker {

class Store;
class Analytics;
class Random;
class WallClock;
class Mediation;
class Http;
class Backend;
class GameServicesProvider;
class StorePage;
struct AppInfo;

inline constexpr int64_t kFixedStepUs = 20'000;
inline constexpr float kFixedDeltaTime = 0.02f;
inline constexpr int kMaxFixedStepsPerFrame = 16;

// For Component::QuietFixedSteps: the steps a counter that FixedUpdate grows
// by kFixedDeltaTime takes before the step at which `shows(counter)` first
// holds (the same float sums as FixedUpdate's), counted up to a frame's
// catch-up.
template <class Shows>
int QuietStepsOf(float counter, Shows shows) {
  for (int k = 0; k < kMaxFixedStepsPerFrame; ++k) {
    counter += kFixedDeltaTime;
    if (shows(counter)) return k;
  }
  return kMaxFixedStepsPerFrame;
}

// Services the engine hands to components. Null entries get a private
// default (memory store, null analytics, seeded random, fake wall clock,
// simulated advertising with default options and a fixed seed; curl HTTP,
// the backend and game services of a loopback clicker-ops with accounts
// kept in memory, the desktop's store-page opener and this build's version
// and the environment's language, each made on first use; those of the
// libraries above the engine through engine/provider_defaults.h).
struct EngineServices {
  Store* store = nullptr;
  Analytics* analytics = nullptr;
  Random* random = nullptr;
  WallClock* wall_clock = nullptr;
  Mediation* mediation = nullptr;
  Http* http = nullptr;
  Backend* backend = nullptr;
  GameServicesProvider* game_services = nullptr;
  StorePage* store_page = nullptr;
  const AppInfo* app_info = nullptr;
};

using SceneBuilder = std::function<void(Engine&)>;

class Engine {
 public:
  explicit Engine(EngineServices services = {});
  ~Engine();
  // The engine that runs the game (the last one made), for class-level
  // helpers that have no object to start from.
  static Engine* Current();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // ---- Teardown
  // `reset` runs when this engine is destroyed, before its objects are
  // freed, the last one added first: for class-level state that must not
  // outlive the engine (see engine/engine_static.h).
  void OnTeardown(std::function<void()> reset);
  // Tells apart engines made one after another, even at one address.
  uint64_t serial() const { return serial_; }

  // ---- Objects
  GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
  // An object kept outside the scene, for Instantiate only: never awake,
  // started or updated. Removed with the scene.
  GameObject& CreatePrefab(std::string name);
  // Copies an object (components through Clone) under parent.
  GameObject& Instantiate(const GameObject& original, GameObject* parent = nullptr);
  // Removes the object and its children (OnDestroy runs) at the next flush
  // point once `delay` seconds of game time have passed: at the end of the
  // frame that makes it due; asked for between frames, at the end of the
  // Awake pass or routine step that asked, else when the next frame starts.
  void Destroy(GameObject& object, double delay = 0);
  void Destroy(Component& component);
  GameObject* FindObject(uint64_t id) const;
  Component* FindComponent(uint64_t id) const;
  const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }

  template <class T>
  T* FindObjectOfType() const {
    for (auto* c : components_)
      if (c && !c->destroyed_ && c->gameObject().activeInHierarchy())
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType() const {
    std::vector<T*> out;
    for (auto* c : components_)
      if (c && !c->destroyed_ && c->gameObject().activeInHierarchy())
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
  }

  // The live components of type T (in the scene, not destroyed; active or
  // not), kept up to date as components come and go, for a front end that
  // visits one kind every frame. The first call for a type walks every
  // component once.
  template <class T>
  const std::vector<Component*>& TrackedComponents() {
    auto [it, added] = tracked_.try_emplace(std::type_index(typeid(T)));
    if (added) {
      it->second.is = [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; };
      for (auto* c : components_)
        if (c && !c->destroyed_ && it->second.is(c)) it->second.list.push_back(c);
    }
    return it->second.list;
  }

  // ---- Scenes
  void RegisterScene(std::string name, int index, SceneBuilder build);
  // Loads at the next flush point: at once when called from outside the
  // engine, at the end of the frame (or Awake pass) from game code.
  void LoadScene(const std::string& name);
  void LoadScene(int index);
  const std::string& activeScene() const { return active_scene_; }

  // ---- Frames and clocks
  void RunFrame(int64_t real_dt_us);
  // Virtual-clock helpers for tests and tools.
  void StepFrames(int count, double frame_seconds);
  void Advance(double seconds, double frame_seconds = 1.0 / 60);

  int64_t gameTimeUs() const { return game_time_us_; }
  int64_t realTimeUs() const { return real_time_us_; }
  double time() const { return game_time_us_ / 1e6; }
  float deltaTime() const { return delta_time_; }
  uint64_t frameCount() const { return frame_count_; }
  // Game callbacks run so far (Start, Update, FixedUpdate, timed calls, routine steps).
  uint64_t callbackCount() const { return callbacks_; }
  double timeScale() const { return time_scale_; }
  void SetTimeScale(double scale) { time_scale_ = scale < 0 ? 0 : scale; }
  int targetFrameRate() const { return target_frame_rate_; }
  void SetTargetFrameRate(int fps) { target_frame_rate_ = fps; }

  // ---- Application
  void SetApplicationPaused(bool paused);
  bool applicationPaused() const { return paused_; }
  void Quit() { quit_requested_ = true; }
  bool quitRequested() const { return quit_requested_; }
  // Destroys every object (OnDestroy runs) and flushes the store. Called
  // between frames, once the game loop has ended.
  void Shutdown();

  // ---- Work from other threads: run on the main thread in phase 3. With an
  // owner, the work is dropped if that component died meanwhile.
  void Post(std::function<void()> work, const Component* owner = nullptr);

  // ---- Routines
  uint64_t StartRoutine(Component& owner, Routine routine);
  void StopRoutines(const Component& owner);
  void WakeRoutine(uint64_t routine_id);
  size_t routineCount() const;

  // ---- Timed calls (used through Component::Invoke and friends)
  void AddTimedCall(Component& owner, OperationThunk thunk, const OperationKey& key, double first, double period,
                    bool repeat);
  void CancelTimedCalls(const Component& owner, const OperationKey* key);
  bool HasTimedCall(const Component& owner, const OperationKey& key) const;

  // ---- Services
  Store& store() const { return *store_; }
  Analytics& analytics() const { return *analytics_; }
  Random& random() const { return *random_; }
  WallClock& wallClock() const { return *wall_clock_; }
  Mediation& mediation() const { return *mediation_; }
  // For a provider that needs the engine to exist first (it posts its
  // events here); null goes back to the engine's own. Set it before the
  // first scene loads; it must outlive every use.
  void SetMediation(Mediation* mediation);
  // Polled in phase 3. Null goes back to the engine's own (made on first
  // use). Set it before the first request; it must outlive every use.
  Http& http();
  void SetHttp(Http* http);
  // The online providers, the same way: one given (in EngineServices or
  // set before first use) must outlive every use; null goes back to the
  // engine's own, made on first use. The backend and the game services
  // send their requests through http().
  Backend& backend();
  void SetBackend(Backend* backend);
  GameServicesProvider& gameServices();
  void SetGameServices(GameServicesProvider* services);
  StorePage& storePage();
  void SetStorePage(StorePage* page);
  const AppInfo& appInfo();

  // Drawing hook of the front end (phase 7).
  void SetDrawHook(std::function<void()> draw) { draw_ = std::move(draw); }

  // ---- Rest: what lets a frame loop sleep between frames
  // Real microseconds from now until the engine next has work: 0 for work
  // that is waiting already (a start, posted work, a flush, a routine that
  // waits for a frame, an HTTP request in flight, which is polled each
  // frame), else the next timed call, routine wait or delayed destroy.
  // Fixed steps are taken together, up to the first that does more than
  // add to a component's own counters (Component::QuietFixedSteps), at most
  // a frame's worth of catch-up: every step still runs, in order, only
  // later. kNoWork when only input or work posted from outside can bring any.
  static constexpr int64_t kNoWork = INT64_MAX;
  int64_t UntilNextWorkUs() const;
  // Called, on the posting thread, whenever work is posted, so that a loop
  // sleeping in the front end's event wait wakes up for it.
  void SetWakeHook(std::function<void()> wake);
  // Counts changes that can move, add, remove, show or hide something on
  // the screen: transforms (through the mutable transform()), activation,
  // parents and sibling order, components added, removed, enabled or
  // disabled, animation poses and scroll offsets. A layout is built again
  // only when this moved.
  uint64_t layoutVersion() const { return layout_version_; }
  void TouchLayout() { ++layout_version_; }

  // Called by GameObject.
  void OnComponentAttached(Component& c);
  void OnActiveChanged(GameObject& object);
  void Reparent(GameObject& object, GameObject* parent);

 private:
  struct RoutineEntry {
    Routine::Handle handle;
    uint64_t owner_id;
    uint64_t id;
    bool dead = false;
  };
  struct Scene {
    std::string name;
    int index;
    SceneBuilder build;
  };
  struct PendingWork {
    std::function<void()> work;
    uint64_t owner_id;
  };

  void RunFixedSteps();
  void RunEvents();
  void RunStarts();
  void RunUpdates();
  void RunTimedCalls();
  void RunRoutines(bool end_of_frame);
  void ResumeRoutine(RoutineEntry& entry);
  bool RoutineReady(const RoutineEntry& entry, bool end_of_frame) const;
  void Enter();
  void Leave();
  void FlushPending();
  void DoLoadScene(const Scene& scene);
  void DestroyNow(GameObject& object);
  void MarkTreeDestroyed(GameObject& object);
  void MarkDestroyed(Component& c);
  void FinishDestroy();
  void SweepRoutines();
  void AwakeTree(GameObject& object);
  void AwakeComponent(Component& c);
  template <class Keep>
  static void CompactPhaseList(std::vector<Component*>& list, size_t walked, Keep keep);

  uint64_t serial_;
  std::vector<std::function<void()>> teardown_;

  std::unique_ptr<Store> own_store_;
  std::unique_ptr<Analytics> own_analytics_;
  std::unique_ptr<Random> own_random_;
  std::unique_ptr<WallClock> own_wall_clock_;
  std::unique_ptr<Mediation> own_mediation_;
  std::unique_ptr<Http> own_http_;
  // After own_http_: their requests go before it does.
  std::unique_ptr<Backend> own_backend_;
  std::unique_ptr<GameServicesProvider> own_game_services_;
  std::unique_ptr<StorePage> own_store_page_;
  std::unique_ptr<AppInfo> own_app_info_;
  Store* store_;
  Analytics* analytics_;
  Random* random_;
  WallClock* wall_clock_;
  Mediation* mediation_;
  Http* http_ = nullptr;
  Backend* backend_ = nullptr;
  GameServicesProvider* game_services_ = nullptr;
  StorePage* store_page_ = nullptr;
  const AppInfo* app_info_ = nullptr;

  std::vector<std::unique_ptr<GameObject>> roots_;
  std::vector<std::unique_ptr<GameObject>> prefabs_;
  std::unordered_map<uint64_t, GameObject*> objects_;
  std::unordered_map<uint64_t, Component*> component_ids_;
  std::vector<Component*> components_;  // creation order
  struct TrackedType {
    bool (*is)(const Component*) = nullptr;
    std::vector<Component*> list;
  };
  std::unordered_map<std::type_index, TrackedType> tracked_;
  // The components each phase calls, in creation order, so a frame walks
  // only what does work.
  std::vector<Component*> update_list_;
  std::vector<Component*> fixed_list_;
  std::vector<Component*> start_queue_;
  // The start queue's walk while RunStarts is under way: an entry woken
  // meanwhile goes in by id without upsetting it.
  struct StartsWalk {
    size_t i, n;
  };
  StartsWalk* starts_walk_ = nullptr;
  bool components_dirty_ = false;
  uint64_t next_id_ = 1;

  TimerQueue timers_;

  std::vector<std::unique_ptr<RoutineEntry>> routines_;  // stable while routines start routines
  uint64_t next_routine_id_ = 1;

  std::vector<uint64_t> destroy_now_;
  std::vector<uint64_t> destroy_components_;
  std::vector<GameObject*> doomed_;                                 // marked, memory freed in FinishDestroy
  std::vector<std::pair<uint64_t, Component*>> doomed_components_;  // (object id, component)
  std::vector<std::pair<int64_t, uint64_t>> destroy_later_;         // (due, object id)

  std::vector<Scene> scenes_;
  std::optional<Scene> pending_scene_;
  std::string active_scene_;
  int defer_awake_ = 0;  // >0 while a scene or a copy is being built
  std::vector<Component*> awake_queue_;

  mutable std::mutex post_mutex_;
  std::vector<PendingWork> posted_;
  std::atomic<bool> has_posted_{false};

  int64_t game_time_us_ = 0;
  int64_t real_time_us_ = 0;
  int64_t fixed_accumulator_us_ = 0;
  float delta_time_ = 0;
  uint64_t frame_count_ = 0;
  uint64_t callbacks_ = 0;
  double time_scale_ = 1.0;
  int target_frame_rate_ = 60;
  // Engine calls running game code (a frame, an Awake pass, a routine step,
  // a flush) nested at this moment; the outermost one to end flushes.
  int depth_ = 0;
  bool paused_ = false;
  bool quit_requested_ = false;
  bool dropped_time_logged_ = false;
  std::function<void()> draw_;
  std::function<void()> wake_;
  mutable std::mutex wake_mutex_;
  uint64_t layout_version_ = 1;
};

}  // namespace clicker
