#pragma once
// Component: the base of every behaviour on a GameObject.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "engine/routine.h"

namespace clicker {

class Engine;
class GameObject;
class Store;
class Analytics;
class Random;
class Component;

// Identifies "operation X of this component" for timed calls, so that a call
// can be cancelled by the operation it names.
struct OperationKey {
  std::array<unsigned char, 16> bytes{};
  bool operator==(const OperationKey&) const = default;

  template <class T>
  static OperationKey Of(void (T::*op)()) {
    static_assert(sizeof(op) <= sizeof(bytes));
    OperationKey k;
    std::memcpy(k.bytes.data(), &op, sizeof(op));
    return k;
  }
};

using OperationThunk = void (*)(Component&, const OperationKey&);

template <class T>
void CallOperation(Component& c, const OperationKey& key) {
  void (T::*op)();
  std::memcpy(&op, key.bytes.data(), sizeof(op));
  (static_cast<T&>(c).*op)();
}

class Component {
 public:
  Component() = default;
  // Copies carry state, never identity (used by Instantiate).
  Component(const Component& other) : enabled_(other.enabled_) {}
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  GameObject& gameObject() const { return *object_; }
  Engine& engine() const;
  uint64_t id() const { return id_; }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  // Enabled, on an object that is active in the hierarchy, and not destroyed.
  bool IsActiveAndEnabled() const;

  // Callbacks. Each runs only while the component is active and enabled.
  virtual void Awake() {}
  virtual void Start() {}
  // The defaults mark themselves unused so the frame loop stops calling them.
  virtual void Update() { wants_update_ = false; }
  virtual void FixedUpdate() { wants_fixed_update_ = false; }
  // How many of the coming fixed steps only add to this component's own
  // counters, changing nothing anyone else sees (an income timer short of
  // its period), so that a resting loop may take them later, together.
  // Asked again after every frame. By default a few: what they change shows
  // within a tenth of a second.
  static constexpr int kQuietStepsByDefault = 4;
  static constexpr int kQuietForever = 1 << 20;
  virtual int QuietFixedSteps() const { return kQuietStepsByDefault; }
  virtual void OnApplicationPause(bool paused) {}
  // Whether the frame loop still calls Update / FixedUpdate (profiling).
  bool wantsUpdate() const { return wants_update_; }
  bool wantsFixedUpdate() const { return wants_fixed_update_; }
  virtual void OnDestroy() {}

  // A copy for Instantiate; components that are not copyable return nullptr.
  virtual std::unique_ptr<Component> Clone() const { return nullptr; }

  // Timed calls of this component's own operations (seconds of game time).
  template <class T>
  void Invoke(void (T::*op)(), double delay);
  template <class T>
  void InvokeRepeating(void (T::*op)(), double first, double period);
  template <class T>
  void CancelInvoke(void (T::*op)());
  void CancelInvoke();
  template <class T>
  bool IsInvoking(void (T::*op)()) const;

  // Runs a routine owned by this component; it starts at once.
  void StartRoutine(Routine routine);
  void StopAllRoutines();

  // Tells the engine that something of this component moved on the screen
  // (see Engine::layoutVersion); for components that lay things out.
  void TouchLayout() const;

  // Services of the engine.
  Store& Prefs() const;
  Analytics& analytics() const;
  Random& random() const;

 private:
  friend class Engine;
  friend class GameObject;
  GameObject* object_ = nullptr;
  uint64_t id_ = 0;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool destroyed_ = false;
  bool wants_update_ = true;
  bool wants_fixed_update_ = true;

  void InvokeImpl(OperationThunk thunk, const OperationKey& key, double first, double period, bool repeat);
  void CancelImpl(const OperationKey* key);
  bool IsInvokingImpl(const OperationKey& key) const;
};

// Gives a component a Clone() through its copy constructor.
template <class T>
class CopyableComponent : public Component {
 public:
  std::unique_ptr<Component> Clone() const override { return std::make_unique<T>(static_cast<const T&>(*this)); }
};

template <class T>
void Component::Invoke(void (T::*op)(), double delay) {
  static_assert(std::is_base_of_v<Component, T>);
  InvokeImpl(&CallOperation<T>, OperationKey::Of(op), delay, 0, false);
}
template <class T>
void Component::InvokeRepeating(void (T::*op)(), double first, double period) {
  static_assert(std::is_base_of_v<Component, T>);
  InvokeImpl(&CallOperation<T>, OperationKey::Of(op), first, period, true);
}
template <class T>
void Component::CancelInvoke(void (T::*op)()) {
  auto key = OperationKey::Of(op);
  CancelImpl(&key);
}
inline void Component::CancelInvoke() { CancelImpl(nullptr); }
template <class T>
bool Component::IsInvoking(void (T::*op)()) const {
  return IsInvokingImpl(OperationKey::Of(op));
}

}  // namespace clicker
