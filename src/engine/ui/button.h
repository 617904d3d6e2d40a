#pragma once
// A clickable button. Listeners run only while the button is interactable and
// active; listeners bound to a component are dropped once it dies. A press on
// a button that is not interactable goes to its refused listeners instead, so
// the game can say why nothing happened.
#include <functional>
#include <vector>

#include "engine/component.h"
#include "engine/engine.h"

namespace clicker {

class Button : public CopyableComponent<Button> {
 public:
  bool interactable = true;

  void AddListener(std::function<void()> listener) { listeners_.push_back({0, std::move(listener)}); }
  template <class T>
  void AddListener(T& target, void (T::*op)()) {
    T* raw = &target;
    listeners_.push_back({target.id(), [raw, op] { (raw->*op)(); }});
  }
  void AddRefusedListener(std::function<void()> listener) { refused_.push_back({0, std::move(listener)}); }
  void RemoveAllListeners() { listeners_.clear(); }
  size_t listenerCount() const { return listeners_.size(); }

  // A press: returns whether it was taken.
  bool Click() {
    if (!interactable || !IsActiveAndEnabled()) return false;
    auto listeners = listeners_;  // a listener may change the list
    for (auto& l : listeners)
      if (l.owner_id == 0 || engine().FindComponent(l.owner_id)) l.call();
    return true;
  }
  // A press while not interactable: returns whether a refused listener ran.
  bool Refuse() {
    if (interactable || !IsActiveAndEnabled() || refused_.empty()) return false;
    auto listeners = refused_;
    for (auto& l : listeners) l.call();
    return true;
  }

 private:
  struct Listener {
    uint64_t owner_id;
    std::function<void()> call;
  };
  std::vector<Listener> listeners_;
  std::vector<Listener> refused_;
};

}  // namespace clicker
