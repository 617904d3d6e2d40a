#pragma once
// One live instance of a service component: the first one created takes
// the class's Instance and survives scene loads; a later one destroys its
// own object.
#include "platform/engine.h"
#include "platform/game_object.h"

namespace clicker::online {

// True when `self` is now the instance.
template <class T>
bool TakeInstance(T& self) {
  if (T::Instance && T::Instance != &self) {
    self.engine().Destroy(self.gameObject());
    return false;
  }
  T::Instance = &self;
  self.gameObject().DontDestroyOnLoad();
  return true;
}

template <class T>
void DropInstance(T& self) {
  if (T::Instance == &self) T::Instance = nullptr;
}

}  // namespace clicker::online
