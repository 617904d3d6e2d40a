#pragma once
// Starts the animators under it one after another instead of all at once:
// each is off (and its object hidden) until its turn. One told to keep still
// (a beaten monster's layer) shows at its turn but stays off.
#include <vector>

#include "engine/component.h"
#include "engine/routine.h"

namespace clicker {

class Animator;

class OffsetAnimation : public Component {
 public:
  std::vector<Animator*> controllers;  // filled when it starts
  float delay = 0;                     // seconds between two starts
  float startDelay = 0;                // seconds before the first

  void Start() override;
  // Held before or after this starts, the animator is never switched back on.
  void KeepStill(Animator* animator);

 private:
  Routine OffsetTime();
  std::vector<Animator*> still_;
};

}  // namespace clicker
