/*
 * Owns the game's objects, routines and scenes, and calls the components' callbacks phase by phase
 * in each frame. An attached component is awoken, waits in the start queue, and joins the update
 * and fixed lists when it starts. Destroy and LoadScene only record a request; FlushPending
 * carries it out when the outermost Enter/Leave pair closes, so the phase loops can hold raw
 * pointers while game code runs. Timed calls, routines and posted work keep their owner's id, not
 * a pointer, and look it up again before they run.
 */
#include "engine/engine.h"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "base/app_info.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/random.h"
#include "engine/analytics.h"
#include "engine/backend.h"
#include "engine/engine_static.h"
#include "engine/game_services_provider.h"
#include "engine/http.h"
#include "engine/mediation.h"
#include "engine/provider_defaults.h"
#include "engine/store_page_provider.h"
#include "store/memory_store.h"
#include "store/store.h"
#include "text/texts.h"

namespace clicker {

namespace detail {
int64_t GameTimeUs(const Engine& e) { return e.gameTimeUs(); }
int64_t RealTimeUs(const Engine& e) { return e.realTimeUs(); }
uint64_t FrameCount(const Engine& e) { return e.frameCount(); }
}  // namespace detail

namespace {
Engine* g_current = nullptr;
// Starts at 1 because BindToEngine uses 0 for state that is bound to no engine.
uint64_t g_next_serial = 1;
ProviderDefaults g_provider_defaults;

// The provider `make` makes, or the end of the program when none is linked in.
template <class Make, class... Args>
auto MakeDefault(Make make, Args&... args) {
  if (!make) {
    Log::Error(texts::EngineNoProvider());
    std::abort();
  }
  return make(args...);
}
}  // namespace

void SetProviderDefaults(const ProviderDefaults& defaults) { g_provider_defaults = defaults; }
const ProviderDefaults& GetProviderDefaults() { return g_provider_defaults; }

Engine* Engine::Current() { return g_current; }

// Ties class-level state to one engine. The first call under an engine stores its serial in
// `bound` and registers the reset; with serial 3 stored, further calls under engine 3 return at
// once, and a call under engine 4 registers again. Without an owner the current engine is taken,
// and with none nothing happens.
void detail::BindToEngine(const Component* owner, uint64_t& bound, std::function<void()> reset) {
  Engine* engine = owner ? &owner->engine() : Engine::Current();
  if (!engine || bound == engine->serial()) return;
  bound = engine->serial();
  // The lambda holds `bound` by reference, so that variable has to outlive the engine. The serial
  // is copied, to be compared at teardown.
  engine->OnTeardown([&bound, serial = bound, reset = std::move(reset)] {
    if (bound != serial) return;  // set under a later engine since
    bound = 0;
    reset();
  });
}

Engine::Engine(EngineServices services) : serial_(g_next_serial++) {
  g_current = this;
  if (!services.store) {
    own_store_ = std::make_unique<MemoryStore>();
    services.store = own_store_.get();
  }
  if (!services.analytics) {
    own_analytics_ = std::make_unique<NullAnalytics>();
    services.analytics = own_analytics_.get();
  }
  if (!services.random) {
    own_random_ = std::make_unique<Random>(1);
    services.random = own_random_.get();
  }
  if (!services.wall_clock) {
    own_wall_clock_ = std::make_unique<FakeWallClock>();
    services.wall_clock = own_wall_clock_.get();
  }
  store_ = services.store;
  analytics_ = services.analytics;
  random_ = services.random;
  wall_clock_ = services.wall_clock;
  mediation_ = services.mediation;
  // The default mediation is made during construction, not on first use. SetProviderDefaults must
  // therefore have run before an engine is built without one, or MakeDefault ends the program.
  if (!mediation_) SetMediation(nullptr);
  http_ = services.http;
  backend_ = services.backend;
  game_services_ = services.game_services;
  store_page_ = services.store_page;
  app_info_ = services.app_info;
}

void Engine::SetMediation(Mediation* mediation) {
  if (!mediation) {
    // The default is made once and kept, so setting another provider and then null again brings
    // back the same object with its state. The other setters below work alike.
    if (!own_mediation_) own_mediation_ = MakeDefault(g_provider_defaults.mediation, *this);
    mediation = own_mediation_.get();
  }
  mediation_ = mediation;
}

Http& Engine::http() {
  if (!http_) SetHttp(nullptr);
  return *http_;
}

void Engine::SetHttp(Http* http) {
  if (!http) {
    if (!own_http_) own_http_ = MakeDefault(g_provider_defaults.http);
    http = own_http_.get();
  }
  http_ = http;
}

Backend& Engine::backend() {
  if (!backend_) SetBackend(nullptr);
  return *backend_;
}

void Engine::SetBackend(Backend* backend) {
  if (!backend) {
    if (!own_backend_) own_backend_ = MakeDefault(g_provider_defaults.backend, *this);
    backend = own_backend_.get();
  }
  backend_ = backend;
}

GameServicesProvider& Engine::gameServices() {
  if (!game_services_) SetGameServices(nullptr);
  return *game_services_;
}

void Engine::SetGameServices(GameServicesProvider* services) {
  if (!services) {
    if (!own_game_services_) own_game_services_ = MakeDefault(g_provider_defaults.game_services, *this);
    services = own_game_services_.get();
  }
  game_services_ = services;
}

StorePage& Engine::storePage() {
  if (!store_page_) SetStorePage(nullptr);
  return *store_page_;
}

void Engine::SetStorePage(StorePage* page) {
  if (!page) {
    if (!own_store_page_) own_store_page_ = MakeDefault(g_provider_defaults.store_page);
    page = own_store_page_.get();
  }
  store_page_ = page;
}

const AppInfo& Engine::appInfo() {
  if (!app_info_) {
    own_app_info_ = std::make_unique<AppInfo>(AppInfo::FromSystem());
    app_info_ = own_app_info_.get();
  }
  return *app_info_;
}

void Engine::OnTeardown(std::function<void()> reset) { teardown_.push_back(std::move(reset)); }

Engine::~Engine() {
  // An engine made later may already be the current one; then it stays so.
  if (g_current == this) g_current = nullptr;
  // Class-level state first, so nothing points into what is freed below.
  auto teardown = std::move(teardown_);
  // Resets run in the reverse order of registration. The list was moved out first, so a reset that
  // registers another one does not change the vector being walked.
  for (auto it = teardown.rbegin(); it != teardown.rend(); ++it) (*it)();
  // Tear down without callbacks into game code that may already be gone.
  for (auto& r : routines_)
    if (r->handle) r->handle.destroy();
  routines_.clear();
  components_.clear();
  component_ids_.clear();
  objects_.clear();
  // roots_ and prefabs_ own the objects, and through them the children and components. The
  // containers cleared just above held plain pointers only.
  roots_.clear();
  prefabs_.clear();
}

// ---------------------------------------------------------------- objects

GameObject& Engine::CreateObject(std::string name, GameObject* parent) {
  auto owned = std::unique_ptr<GameObject>(new GameObject(*this, next_id_++, std::move(name)));
  GameObject& obj = *owned;
  objects_[obj.id_] = &obj;
  TouchLayout();
  if (parent) {
    // A child takes over its parent's prefab mark and active state, so one made under an inactive
    // object starts inactive and its components are not awoken yet.
    obj.parent_ = parent;
    obj.is_prefab_ = parent->is_prefab_;
    obj.active_in_hierarchy_ = parent->active_in_hierarchy_;
    parent->children_.push_back(std::move(owned));
  } else {
    roots_.push_back(std::move(owned));
  }
  return obj;
}

GameObject& Engine::CreatePrefab(std::string name) {
  auto owned = std::unique_ptr<GameObject>(new GameObject(*this, next_id_++, std::move(name)));
  GameObject& obj = *owned;
  obj.is_prefab_ = true;
  // A prefab is never active in the hierarchy, which keeps its components from being awoken; it
  // serves as an original for Instantiate.
  obj.active_in_hierarchy_ = false;
  objects_[obj.id_] = &obj;
  prefabs_.push_back(std::move(owned));
  return obj;
}

void Engine::Reparent(GameObject& object, GameObject* parent) {
  TouchLayout();
  if (object.parent_ == parent) {
    if (parent) {
      object.SetAsLastSibling();
    } else if (!object.is_prefab_) {
      // A root goes last among the roots: drawn over the others.
      auto it = std::find_if(roots_.begin(), roots_.end(), [&](auto& p) { return p.get() == &object; });
      // With roots A, B, C and A moved, the rotation gives B, C, A. The owning pointers only
      // change places, so the object itself stays where it is in memory.
      if (it != roots_.end()) std::rotate(it, it + 1, roots_.end());
    }
    return;
  }
  for (GameObject* p = parent; p; p = p->parent_)
    if (p == &object) return;  // would make a cycle
  // The list that owns the object now. A change of parent is a change of owner.
  auto& from = object.parent_ ? object.parent_->children_ : (object.is_prefab_ ? prefabs_ : roots_);
  auto it = std::find_if(from.begin(), from.end(), [&](auto& p) { return p.get() == &object; });
  if (it == from.end()) return;
  // Ownership is taken out before the erase, which would otherwise delete the object.
  std::unique_ptr<GameObject> owned = std::move(*it);
  from.erase(it);
  bool was_active = object.active_in_hierarchy_;
  object.parent_ = parent;
  (parent ? parent->children_ : roots_).push_back(std::move(owned));
  object.RefreshActiveInHierarchy(parent ? parent->active_in_hierarchy_ : true);
  if (was_active != object.active_in_hierarchy_) OnActiveChanged(object);
}

namespace {
// Copies depth first: active flag, transform and components of one object, then each child beneath
// the new parent. A component whose Clone() returns null is logged and left out, and the copy goes
// on. Children keep their names; only the top object gets the suffix from Instantiate.
void CopyTree(Engine& engine, const GameObject& from, GameObject& to) {
  to.SetActive(from.activeSelf());
  to.transform() = from.transform();
  for (auto& c : from.components()) {
    if (auto copy = c->Clone()) {
      to.AddComponentCopy(std::move(copy));
    } else {
      Log::Error(texts::EngineNotCopyable(from.name()));
    }
  }
  for (int i = 0; i < from.ChildCount(); ++i) {
    const GameObject& child = *from.GetChild(i);
    CopyTree(engine, child, engine.CreateObject(child.name(), &to));
  }
}
}  // namespace

GameObject& Engine::Instantiate(const GameObject& original, GameObject* parent) {
  // While this counter is above zero, new components are queued instead of awoken, so an Awake
  // finds the whole tree in place. Inside a scene build the counter stays above zero here, and
  // DoLoadScene empties the queue.
  ++defer_awake_;
  GameObject& copy = CreateObject(original.name() + texts::EngineCopySuffix(), parent);
  CopyTree(*this, original, copy);
  --defer_awake_;
  if (defer_awake_ == 0) {
    // The queue is moved out before it is walked, since an Awake may itself call Instantiate,
    // which fills and empties awake_queue_ again.
    auto queue = std::move(awake_queue_);
    awake_queue_.clear();
    // Holds back the flush until all are awake. Otherwise a Destroy asked for by one Awake could
    // free components that this loop has yet to reach.
    Enter();
    for (auto* c : queue)
      if (c && !c->destroyed_ && c->gameObject().activeInHierarchy()) AwakeComponent(*c);
    Leave();
  }
  return copy;
}

void Engine::OnComponentAttached(Component& c) {
  c.id_ = next_id_++;
  component_ids_[c.id_] = &c;
  // A prefab's component can be found by its id, but it enters neither components_ nor the tracked
  // lists, so no phase and no pause call reaches it.
  if (c.object_->is_prefab_) return;
  components_.push_back(&c);
  for (auto& [type, tracked] : tracked_)
    if (tracked.is(&c)) tracked.list.push_back(&c);
  // The phase lists hold only what can take part: the start queue what has
  // woken, the update lists what has started. A scene keeps hundreds of
  // components on objects that are not shown, and every frame walked them.
  if (!c.object_->active_in_hierarchy_) return;
  if (defer_awake_ > 0)
    awake_queue_.push_back(&c);
  else
    AwakeComponent(c);
}

namespace {
// Ids count up as components are made: by id is in the order they were made,
// the order every phase walks them in.
size_t InsertById(std::vector<Component*>& list, Component* c) {
  // With ids 3, 7 and 9 in the list, 8 goes in at index 2, and 10 would go to the end.
  // AwakeComponent needs the index to correct a walk in progress.
  const auto at = std::upper_bound(list.begin(), list.end(), c->id(),
                                   [](uint64_t id, const Component* other) { return id < other->id(); });
  const auto index = at - list.begin();
  list.insert(at, c);
  return static_cast<size_t>(index);
}
}  // namespace

// Runs Awake at most once: awoken_ is set before the call, so activating the object again, even
// from inside Awake, returns early. Whether the component is enabled is not asked here; RunStarts
// does that, and a disabled one waits in the start queue.
void Engine::AwakeComponent(Component& c) {
  if (c.awoken_ || c.destroyed_) return;
  c.awoken_ = true;
  const size_t at = InsertById(start_queue_, &c);
  // Woken while the starts are walked: the walk goes on over the same
  // entries as before, and reaches this one if it comes later.
  if (starts_walk_) {
    // With i = 2 and n = 5, an insert at 1 gives i = 3 and n = 6, so the walk still stands on the
    // same component. An insert at 4 changes only n, and the new entry is reached in this walk. An
    // insert at 5 changes neither and waits for the next frame.
    if (at < starts_walk_->n) ++starts_walk_->n;
    if (at <= starts_walk_->i) ++starts_walk_->i;
  }
  Enter();
  c.Awake();
  Leave();
}

// Counts how deep the engine is in calls that may run game code. Each Enter needs its Leave, or no
// flush would happen any more.
void Engine::Enter() { ++depth_; }

void Engine::Leave() {
  if (--depth_ == 0) FlushPending();
}

void Engine::AwakeTree(GameObject& object) {
  if (!object.active_in_hierarchy_) return;
  // Walked by index, with the size read each time, because an Awake may add components or children
  // and make the vector reallocate.
  for (size_t i = 0; i < object.components_.size(); ++i) {
    Component& c = *object.components_[i];
    if (defer_awake_ > 0)
      awake_queue_.push_back(&c);
    else
      AwakeComponent(c);
  }
  for (size_t i = 0; i < object.children_.size(); ++i) AwakeTree(*object.children_[i]);
}

void Engine::OnActiveChanged(GameObject& object) {
  if (object.is_prefab_) return;
  if (object.active_in_hierarchy_) {
    Enter();
    AwakeTree(object);
    Leave();
    return;
  }
  // Deactivation stops the routines of everything below.
  for (auto& r : routines_) {
    if (r->dead) continue;
    Component* owner = FindComponent(r->owner_id);
    // Only marked here, because the deactivation may come from the very routine that is running;
    // SweepRoutines frees it later. Activating the object again does not bring the routine back.
    if (!owner || !owner->object_->active_in_hierarchy_) r->dead = true;
  }
}

GameObject* Engine::FindObject(uint64_t id) const {
  auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : it->second;
}

Component* Engine::FindComponent(uint64_t id) const {
  auto it = component_ids_.find(id);
  return it == component_ids_.end() ? nullptr : it->second;
}

void Engine::Destroy(GameObject& object, double delay) {
  if (object.destroy_requested_) return;
  if (delay > 0) {
    // The due time is in game time: a delay of 2 seconds asked for at second 5 falls due at second
    // 7, and later if time is slowed. Only the id is kept, so an object that is gone by then is
    // simply not found.
    destroy_later_.emplace_back(game_time_us_ + detail::SecondsToUs(delay), object.id_);
    return;
  }
  object.destroy_requested_ = true;
  destroy_now_.push_back(object.id_);
  TouchLayout();
}

void Engine::Destroy(Component& component) {
  // The same component may be queued twice; after the first MarkDestroyed its id is no longer
  // found and the second entry does nothing.
  if (!component.destroyed_) destroy_components_.push_back(component.id_);
}

void Engine::MarkDestroyed(Component& c) {
  if (c.destroyed_) return;
  // OnDestroy comes first, while the component can still be found by its id and its timers and
  // routines still exist. One that never woke gets no call.
  if (c.awoken_) c.OnDestroy();
  c.destroyed_ = true;
  for (auto& [type, tracked] : tracked_) std::erase(tracked.list, &c);
  ++c.object_->components_version_;
  TouchLayout();
  component_ids_.erase(c.id_);
  // The memory and the entries in the phase lists stay until FinishDestroy, which this flag tells
  // to clean those lists. Loops in between skip the component by destroyed_.
  components_dirty_ = true;
  for (auto& r : routines_)
    if (r->owner_id == c.id_) r->dead = true;
  timers_.Cancel(c.id_, nullptr);
}

void Engine::MarkTreeDestroyed(GameObject& object) {
  // Set before any OnDestroy runs, so a Destroy of this same object from there is ignored. The id
  // goes last, so those callbacks can still find the object.
  object.destroy_requested_ = true;
  for (size_t i = 0; i < object.components_.size(); ++i) MarkDestroyed(*object.components_[i]);
  for (size_t i = 0; i < object.children_.size(); ++i) MarkTreeDestroyed(*object.children_[i]);
  objects_.erase(object.id_);
}

void Engine::DestroyNow(GameObject& object) {
  // An object destroyed along with its parent has already left objects_, so it is not marked or
  // listed a second time.
  if (!objects_.count(object.id_)) return;
  MarkTreeDestroyed(object);
  doomed_.push_back(&object);
}

void Engine::FinishDestroy() {
  // Lists first drop every pointer into what dies, then the memory goes.
  if (components_dirty_) {
    auto dead = [](Component* c) { return c->destroyed_; };
    std::erase_if(components_, dead);
    std::erase_if(update_list_, dead);
    std::erase_if(fixed_list_, dead);
    std::erase_if(start_queue_, dead);
    std::erase_if(awake_queue_, dead);
    components_dirty_ = false;
  }
  SweepRoutines();
  auto doomed = std::move(doomed_);
  doomed_.clear();
  // An object under another doomed one goes with it.
  if (doomed.size() > 1) {
    // If a parent and its grandchild are both listed, erasing the parent frees the grandchild too,
    // and its own entry would dangle. Nothing has been freed yet at this point, so the parent_
    // chain can still be followed.
    std::unordered_set<GameObject*> all(doomed.begin(), doomed.end());
    std::erase_if(doomed, [&](GameObject* obj) {
      for (GameObject* p = obj->parent_; p; p = p->parent_)
        if (all.count(p)) return true;
      return false;
    });
  }
  for (GameObject* obj : doomed) {
    auto& list = obj->parent_ ? obj->parent_->children_ : (obj->is_prefab_ ? prefabs_ : roots_);
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == obj; });
    if (it != list.end()) list.erase(it);
  }
  // Components destroyed on their own (objects living on).
  for (auto& [object_id, comp] : doomed_components_) {
    // If the object itself was freed just above, its id is gone from objects_ and its components
    // went with it.
    GameObject* obj = FindObject(object_id);
    if (!obj) continue;
    // Named again for the lambda: clang 14 cannot capture a structured binding.
    std::erase_if(obj->components_, [c = comp](auto& p) { return p.get() == c; });
  }
  doomed_components_.clear();
}

// ---------------------------------------------------------------- scenes

void Engine::RegisterScene(std::string name, int index, SceneBuilder build) {
  scenes_.push_back(Scene{std::move(name), index, std::move(build)});
}

void Engine::LoadScene(const std::string& name) {
  for (auto& s : scenes_)
    if (s.name == name) {
      // A second request before the flush replaces the first, so only the last scene asked for is
      // loaded. Called outside any engine call, the load is finished when LoadScene returns;
      // called from a callback, it waits for the outermost Leave.
      pending_scene_ = s;
      FlushPending();
      return;
    }
  Log::Error(texts::EngineUnknownScene(name));
}

void Engine::LoadScene(int index) {
  for (auto& s : scenes_)
    if (s.index == index) return LoadScene(s.name);
  Log::Error(texts::EngineUnknownScene(std::to_string(index)));
}

void Engine::DoLoadScene(const Scene& scene) {
  // Collected first, since an OnDestroy may create or move roots and so change roots_ during the
  // walk.
  std::vector<GameObject*> leaving;
  for (auto& root : roots_)
    if (!root->survives_scene_load_) leaving.push_back(root.get());
  // Prefabs leave with every load; survives_scene_load_ counts for roots only.
  for (auto& p : prefabs_) leaving.push_back(p.get());
  for (GameObject* obj : leaving) DestroyNow(*obj);
  FinishDestroy();

  // Every Awake of the new scene runs before any Start; what an Awake
  // destroys goes at the end of the flush that loads the scene, before
  // anything of it starts.
  ++defer_awake_;
  scene.build(*this);
  --defer_awake_;
  // Set before the Awakes, so they see the new scene's name, while the builder still ran under the
  // old one.
  active_scene_ = scene.name;
  auto queue = std::move(awake_queue_);
  awake_queue_.clear();
  for (size_t i = 0; i < queue.size(); ++i) {
    Component* c = queue[i];
    if (!c->destroyed_ && c->gameObject().activeInHierarchy()) AwakeComponent(*c);
  }
}

// ---------------------------------------------------------------- frames

void Engine::RunFrame(int64_t real_dt_us) {
  if (real_dt_us < 0) real_dt_us = 0;
  FlushPending();  // what was asked for between frames
  Enter();
  ++frame_count_;

  // 1. clocks
  int64_t game_dt = static_cast<int64_t>(static_cast<double>(real_dt_us) * time_scale_ + 0.5);
  real_time_us_ += real_dt_us;
  // game_dt is rounded to whole microseconds: 16667 at scale 0.5 gives 8334. At scale 0 it is 0,
  // so game time and the fixed steps stand still while real time goes on.
  game_time_us_ += game_dt;
  delta_time_ = static_cast<float>(game_dt / 1e6);
  fixed_accumulator_us_ += game_dt;

  try {
    RunFixedSteps();  // 2
    RunEvents();      // 3
    // Starts come after the fixed steps and before the updates, so a component gets its first
    // Update in the frame it starts, and its first FixedUpdate in a later one.
    RunStarts();      // 4
    RunUpdates();     // 5
    RunTimedCalls();  // 6
    RunRoutines(false);
    if (draw_) draw_();  // 7
    RunRoutines(true);
  } catch (...) {
    // A callback's failure leaves the frame; what it queued waits for the
    // next flush point rather than running while the stack unwinds.
    depth_ = 0;
    throw;
  }
  Leave();  // 8: the flush at the end of the frame
  store_->Tick(real_time_us_);
}

void Engine::StepFrames(int count, double frame_seconds) {
  int64_t us = detail::SecondsToUs(frame_seconds);
  for (int i = 0; i < count; ++i) RunFrame(us);
}

void Engine::Advance(double seconds, double frame_seconds) {
  int64_t total = detail::SecondsToUs(seconds);
  // At least one microsecond, or a frame length of zero would never use up the total. One second
  // in frames of 0.3 takes four frames, the last of 0.1.
  int64_t step = std::max<int64_t>(1, detail::SecondsToUs(frame_seconds));
  while (total > 0) {
    int64_t dt = std::min(step, total);
    RunFrame(dt);
    total -= dt;
  }
}

void Engine::RunFixedSteps() {
  int steps = 0;
  while (fixed_accumulator_us_ >= kFixedStepUs) {
    if (steps == kMaxFixedStepsPerFrame) {
      // A stalled frame must not snowball into ever longer catch-ups.
      if (!dropped_time_logged_) {
        Log::Warning(texts::EngineTimeDropped(fixed_accumulator_us_ / 1000));
        dropped_time_logged_ = true;
      }
      // Whole steps beyond the limit are given up and the fraction is kept: 3.4 steps still
      // waiting become 0.4.
      fixed_accumulator_us_ %= kFixedStepUs;
      break;
    }
    fixed_accumulator_us_ -= kFixedStepUs;
    ++steps;
    size_t n = fixed_list_.size();
    for (size_t i = 0; i < n; ++i) {
      Component* c = fixed_list_[i];
      if (c->started_ && !c->destroyed_ && c->enabled_ && c->object_->active_in_hierarchy_) {
        ++callbacks_;
        c->FixedUpdate();
      }
    }
    // The default FixedUpdate clears wants_fixed_update_, so such a component drops out after its
    // first call and is not put back. Disabled or hidden ones stay listed and are checked at each
    // step.
    CompactPhaseList(fixed_list_, n, [](Component* c) { return c->wants_fixed_update_ && !c->destroyed_; });
  }
}

void Engine::Post(std::function<void()> work, const Component* owner) {
  {
    std::lock_guard lock(post_mutex_);
    // Owner 0 means no owner. Work with an owner is dropped in RunEvents if that owner is gone by
    // then.
    posted_.push_back(PendingWork{std::move(work), owner ? owner->id_ : 0});
    has_posted_.store(true, std::memory_order_release);
  }
  // The hook runs with wake_mutex_ held, so once SetWakeHook has returned on another thread, the
  // old hook is neither running nor called again.
  std::lock_guard lock(wake_mutex_);
  if (wake_) wake_();
}

void Engine::SetWakeHook(std::function<void()> wake) {
  std::lock_guard lock(wake_mutex_);
  wake_ = std::move(wake);
}

// Tells how many microseconds of real time a loop may rest before a frame has something to do: 0
// for at once, kNoWork when nothing is due. It takes the smallest wait over fixed steps, timers,
// delayed destruction and routines.
int64_t Engine::UntilNextWorkUs() const {
  if (has_posted_.load(std::memory_order_acquire) || pending_scene_ || !destroy_now_.empty() ||
      !destroy_components_.empty() || (http_ && http_->InFlight() > 0))
    return 0;
  for (const Component* c : start_queue_)
    if (!c->started_ && c->awoken_ && !c->destroyed_ && c->enabled_ && c->object_->active_in_hierarchy_) return 0;
  // Game time runs `time_scale_` times as fast as real time; stopped, it never comes.
  auto real = [this](int64_t game_us) -> int64_t {
    if (game_us <= 0) return 0;
    if (time_scale_ <= 0) return kNoWork;
    // Rounded up, so the frame does not come just before the due time: 10001 game microseconds at
    // scale 2 become 5001 real ones.
    return static_cast<int64_t>(std::ceil(static_cast<double>(game_us) / time_scale_));
  };
  int64_t next = kNoWork;
  // The step that does something, or the last one a frame may catch up.
  int64_t steps = kMaxFixedStepsPerFrame - 1;
  bool fixed = false;
  for (const Component* c : fixed_list_)
    if (c->started_ && !c->destroyed_ && c->enabled_ && c->object_->active_in_hierarchy_) {
      fixed = true;
      // A component quiet for 4 steps does something on the 5th, so it allows a wait of 5 steps.
      // The shortest wait among the components counts, and at 1 the search can end.
      steps = std::min<int64_t>(steps, std::max(0, c->QuietFixedSteps()) + 1);
      if (steps == 1) break;
    }
  // Time already saved up toward the next step shortens the wait.
  if (fixed) next = real(steps * kFixedStepUs - fixed_accumulator_us_);
  if (int64_t due = timers_.NextDue(); due != kNoWork) next = std::min(next, real(due - game_time_us_));
  for (const auto& [due, id] : destroy_later_) next = std::min(next, real(due - game_time_us_));
  for (const auto& r : routines_) {
    if (r->dead) continue;
    const auto& p = r->handle.promise();
    switch (p.wait) {
      case WaitKind::GameTime: next = std::min(next, real(p.due_us - game_time_us_)); break;
      case WaitKind::RealTime: next = std::min(next, std::max<int64_t>(0, p.due_us - real_time_us_)); break;
      // Only running a frame can move these on; an Until condition, for one, has to be asked again
      // in each frame.
      case WaitKind::NextFrame:
      case WaitKind::Until:
      case WaitKind::EndOfFrame: return 0;
      case WaitKind::External:
        if (p.woken) return 0;
        break;
      case WaitKind::None: break;
    }
  }
  return next;
}

void Engine::RunEvents() {
  if (http_) http_->Poll();
  if (!has_posted_.load(std::memory_order_acquire)) return;
  std::vector<PendingWork> work;
  {
    std::lock_guard lock(post_mutex_);
    // Swapped out so the work runs without the lock. What it posts in turn lands in posted_ and
    // runs in the next frame.
    work.swap(posted_);
    // Cleared under the same lock that Post holds to set it, so no post can slip in between the
    // swap and the reset and be forgotten.
    has_posted_.store(false, std::memory_order_relaxed);
  }
  for (auto& w : work) {
    if (w.owner_id != 0 && !FindComponent(w.owner_id)) continue;
    w.work();
  }
}

void Engine::RunStarts() {
  StartsWalk walk{0, start_queue_.size()};
  starts_walk_ = &walk;
  try {
    for (; walk.i < walk.n; ++walk.i) {
      Component* c = start_queue_[walk.i];
      if (!c->started_ && c->awoken_ && !c->destroyed_ && c->enabled_ && c->object_->active_in_hierarchy_) {
        c->started_ = true;
        // Inserted by id rather than appended, because a component enabled late may be older than
        // many that have already started.
        InsertById(update_list_, c);
        InsertById(fixed_list_, c);
        ++callbacks_;
        c->Start();
      }
    }
  } catch (...) {
    // `walk` lives on this stack frame; if the pointer stayed set, a later AwakeComponent would
    // write through it. Entries already started remain queued after a throw, but started_ keeps
    // them from starting twice.
    starts_walk_ = nullptr;
    throw;
  }
  starts_walk_ = nullptr;
  // Those waiting for their object to be activated or enabled stay queued.
  CompactPhaseList(start_queue_, walk.n, [](Component* c) { return !c->started_ && !c->destroyed_; });
}

void Engine::RunUpdates() {
  size_t n = update_list_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = update_list_[i];
    if (c->started_ && !c->destroyed_ && c->enabled_ && c->object_->active_in_hierarchy_) {
      ++callbacks_;
      c->Update();
    }
  }
  CompactPhaseList(update_list_, n, [](Component* c) { return c->wants_update_ && !c->destroyed_; });
}

// Drops entries of the first `walked` that `keep` refuses, keeping the order;
// entries added while walking stay at the end.
template <class Keep>
void Engine::CompactPhaseList(std::vector<Component*>& list, size_t walked, Keep keep) {
  // With A, B, C, D, three of them walked and B refused, A and C move to the front, D follows, and
  // the size becomes 3.
  size_t w = 0;
  for (size_t i = 0; i < walked; ++i)
    if (keep(list[i])) list[w++] = list[i];
  if (w == walked) return;
  for (size_t i = walked; i < list.size(); ++i) list[w++] = list[i];
  list.resize(w);
}

// ---------------------------------------------------------------- timed calls

void Engine::AddTimedCall(Component& owner, OperationThunk thunk, const OperationKey& key, double first, double period,
                          bool repeat) {
  if (owner.destroyed_) return;
  // Stored as an absolute game time: a first delay of 1.5 seconds asked for at second 2 is due at
  // 3500000.
  timers_.Add(owner.id_, thunk, key, game_time_us_ + detail::SecondsToUs(first), detail::SecondsToUs(period), repeat);
}

void Engine::CancelTimedCalls(const Component& owner, const OperationKey* key) { timers_.Cancel(owner.id_, key); }

bool Engine::HasTimedCall(const Component& owner, const OperationKey& key) const { return timers_.Has(owner.id_, key); }

void Engine::RunTimedCalls() {
  if (!timers_.AnyDue(game_time_us_)) return;
  timers_.RunDue(game_time_us_, [this](const TimedCall& call) {
    Component* owner = FindComponent(call.owner_id);
    if (!owner || owner->destroyed_) return false;
    ++callbacks_;
    call.thunk(*owner, call.key);
    return true;
  });
}

// ---------------------------------------------------------------- routines

uint64_t Engine::StartRoutine(Component& owner, Routine routine) {
  // From here on the engine owns the coroutine and destroys it in SweepRoutines or in its own
  // destructor. An empty routine gives id 0.
  Routine::Handle h = routine.Release();
  if (!h) return 0;
  auto entry = std::make_unique<RoutineEntry>();
  entry->handle = h;
  entry->owner_id = owner.id_;
  entry->id = next_routine_id_++;
  h.promise().engine = this;
  h.promise().id = entry->id;
  RoutineEntry* raw = entry.get();
  routines_.push_back(std::move(entry));
  const uint64_t id = raw->id;
  if (owner.destroyed_) {
    raw->dead = true;
  } else {
    ResumeRoutine(*raw);  // may sweep it away once it is done
  }
  return id;
}

// Only marks them. A routine that stops itself this way still runs on to its next wait, and is not
// resumed after that.
void Engine::StopRoutines(const Component& owner) {
  for (auto& r : routines_)
    if (r->owner_id == owner.id_) r->dead = true;
}

// Sets a flag and resumes nothing, so the caller is not re-entered; RunRoutines picks the routine
// up on its next pass. The id of an ended routine is ignored.
void Engine::WakeRoutine(uint64_t routine_id) {
  for (auto& r : routines_)
    if (r->id == routine_id && !r->dead) {
      r->handle.promise().woken = true;
      return;
    }
}

size_t Engine::routineCount() const {
  return std::count_if(routines_.begin(), routines_.end(), [](auto& r) { return !r->dead; });
}

void Engine::ResumeRoutine(RoutineEntry& entry) {
  auto& p = entry.handle.promise();
  // The old wait is cleared before the routine goes on and sets its next one.
  p.wait = WaitKind::None;
  p.until = nullptr;
  Enter();
  ++callbacks_;
  entry.handle.resume();
  if (entry.handle.done()) entry.dead = true;
  // Taken before Leave: its flush may sweep this routine, promise and all
  // (one that destroyed its own object).
  std::exception_ptr error = std::exchange(p.error, nullptr);
  Leave();
  // Rethrown only after Leave, so the depth is balanced again when the exception reaches the
  // caller.
  if (error) std::rethrow_exception(error);
}

bool Engine::RoutineReady(const RoutineEntry& entry, bool end_of_frame) const {
  const auto& p = entry.handle.promise();
  if (end_of_frame) return p.wait == WaitKind::EndOfFrame;
  switch (p.wait) {
    case WaitKind::GameTime: return p.due_us <= game_time_us_;
    case WaitKind::RealTime: return p.due_us <= real_time_us_;
    // A wait that recorded frame 7 is ready from frame 8 on, so it cannot be resumed again within
    // the same frame.
    case WaitKind::NextFrame: return frame_count_ > p.frame;
    case WaitKind::Until: return p.until && p.until();
    case WaitKind::External: return p.woken;
    case WaitKind::None:
    case WaitKind::EndOfFrame: return false;
  }
  return false;
}

void Engine::RunRoutines(bool end_of_frame) {
  if (routines_.empty()) return;
  // Routines started during the walk are beyond n; StartRoutine has already run them up to their
  // first wait.
  size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineEntry& r = *routines_[i];
    if (r.dead) continue;
    Component* owner = FindComponent(r.owner_id);
    // An inactive object ends its routines for good, but a component that is merely disabled keeps
    // them running.
    if (!owner || owner->destroyed_ || !owner->object_->active_in_hierarchy_) {
      r.dead = true;
      continue;
    }
    if (RoutineReady(r, end_of_frame)) ResumeRoutine(r);
  }
  SweepRoutines();
}

// Never while a routine runs or RunRoutines walks the list: called at the
// end of that walk and when the engine flushes.
void Engine::SweepRoutines() {
  std::erase_if(routines_, [](const std::unique_ptr<RoutineEntry>& r) {
    if (!r->dead) return false;
    if (r->handle) r->handle.destroy();
    return true;
  });
}

// ---------------------------------------------------------------- end of frame

// A flush point: carries out the destruction and the scene load asked for so
// far, and what they ask for in turn (OnDestroy, the new scene's Awake).
// Only the outermost engine call flushes, so no loop of the engine is
// walking its lists and no routine is running when memory is freed.
void Engine::FlushPending() {
  if (depth_ > 0) return;
  // Keeps the Leave of each nested callback from starting another flush inside this one; the loop
  // picks up what they ask for.
  Enter();
  for (;;) {
    for (auto it = destroy_later_.begin(); it != destroy_later_.end();) {
      if (it->first <= game_time_us_) {
        destroy_now_.push_back(it->second);
        it = destroy_later_.erase(it);
      } else {
        ++it;
      }
    }
    if (!destroy_now_.empty() || !destroy_components_.empty()) {
      // Moved out because an OnDestroy may call Destroy and add to these lists while they are
      // walked.
      auto objects = std::move(destroy_now_);
      destroy_now_.clear();
      auto comps = std::move(destroy_components_);
      destroy_components_.clear();
      for (uint64_t id : objects)
        if (GameObject* obj = FindObject(id)) DestroyNow(*obj);
      for (uint64_t id : comps)
        if (Component* c = FindComponent(id)) {
          // Kept as an id, since FinishDestroy may free the object before it comes to this
          // component.
          uint64_t object_id = c->object_->id_;
          MarkDestroyed(*c);
          doomed_components_.emplace_back(object_id, c);
        }
      FinishDestroy();
      // Goes round again until no destruction is left, and only then looks at a pending scene.
      continue;
    }
    if (!pending_scene_) break;
    Scene scene = std::move(*pending_scene_);
    // Cleared before the load, so a LoadScene called by an Awake of the new scene is kept and
    // carried out on the next round.
    pending_scene_.reset();
    DoLoadScene(scene);
  }
  // Not Leave, which would call FlushPending again from here.
  --depth_;
}

// ---------------------------------------------------------------- application

void Engine::SetApplicationPaused(bool paused) {
  paused_ = paused;
  Enter();
  // Components attached during the walk are not called. None are removed from the list meanwhile,
  // as the flush waits for Leave.
  size_t n = components_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    if (c->awoken_ && !c->destroyed_ && c->object_->active_in_hierarchy_) c->OnApplicationPause(paused);
  }
  Leave();
  // A mobile system may end a paused app without another call, so the store is flushed now.
  if (paused) store_->Flush();
}

void Engine::Shutdown() {
  // A scene still waiting would otherwise be built by the flush in Leave, after everything else is
  // gone.
  pending_scene_.reset();
  Enter();
  std::vector<GameObject*> all;
  for (auto& r : roots_) all.push_back(r.get());
  for (auto& p : prefabs_) all.push_back(p.get());
  for (GameObject* obj : all) DestroyNow(*obj);
  FinishDestroy();
  Leave();  // and what their OnDestroy asked for
  // Comes last, so that values saved by an OnDestroy are included.
  store_->Flush();
}

}  // namespace clicker
