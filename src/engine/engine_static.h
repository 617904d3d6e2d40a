#pragma once
// A class-level value that lives as long as the engine it was set under:
// the first time it is set under an engine it joins that engine's teardown
// list, and it goes back to its default (a value-initialised T, or the
// value it was made with) when that engine is destroyed. So a second engine
// in the same process (the next test, a tool) never finds a pointer into the
// first one's objects.
//
//   static inline EngineStatic<ADShow*> Instance;
//   Instance = this;
//   if (Instance) Instance->Show_Interstitial();
//
// A pointer to a component binds to that component's engine; any other
// value to Engine::Current().
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <type_traits>
#include <utility>

#include "engine/component.h"

namespace clicker {

namespace detail {
// Puts `reset` on the teardown list of the engine of `owner` (of the current
// engine when null), unless `bound` already names that engine. `bound` holds
// the serial of the engine it is on; the reset only runs while it still does.
void BindToEngine(const Component* owner, uint64_t& bound, std::function<void()> reset);
}  // namespace detail

template <class T>
class EngineStatic {
 public:
  constexpr EngineStatic() = default;
  // Starts at `initial` and goes back to it, instead of to T{}.
  explicit EngineStatic(T initial) : initial_(initial), value_(std::move(initial)) {}
  EngineStatic(const EngineStatic&) = delete;
  EngineStatic& operator=(const EngineStatic&) = delete;

  EngineStatic& operator=(T value) {
    Bind(value);
    value_ = std::move(value);
    return *this;
  }
  operator const T&() const { return value_; }
  const T& get() const { return value_; }

  T operator->() const requires std::is_pointer_v<T> { return value_; }
  const T* operator->() const requires(!std::is_pointer_v<T>) { return &value_; }

  friend bool operator==(const EngineStatic& a, const T& b) { return a.value_ == b; }
  friend std::ostream& operator<<(std::ostream& os, const EngineStatic& s) { return os << s.value_; }

 private:
  void Bind(const T& value) {
    const Component* owner = nullptr;
    if constexpr (std::is_pointer_v<T>)
      if constexpr (std::is_base_of_v<Component, std::remove_cv_t<std::remove_pointer_t<T>>>) owner = value;
    detail::BindToEngine(owner, bound_, [this] { value_ = initial_; });
  }

  T initial_{};
  T value_{};
  uint64_t bound_ = 0;
};

}  // namespace clicker
