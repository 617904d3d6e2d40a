#pragma once
// One live instance of a component kind with a static Instance: the first
// one created takes Instance; a later one destroys its own object. Services
// that outlive their scene also survive scene loads.
#include "engine/engine.h"
#include "engine/game_object.h"

namespace clicker {

enum class InstanceLife { Scene, SurvivesSceneLoads };

// True when `self` is now the instance.
template <class T>
bool TakeInstance(T& self, InstanceLife life) {
  if (T::Instance && T::Instance != &self) {
    self.engine().Destroy(self.gameObject());
    return false;
  }
  T::Instance = &self;
  if (life == InstanceLife::SurvivesSceneLoads) self.gameObject().DontDestroyOnLoad();
  return true;
}

template <class T>
void DropInstance(T& self) {
  if (T::Instance == &self) T::Instance = nullptr;
}

}  // namespace clicker
