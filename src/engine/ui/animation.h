#pragma once
// Animation players with named clips, and animators driven by a controller.
// Both only keep and advance state here; the front end draws what they sample.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/math.h"
#include "engine/component.h"

namespace clicker {

struct CurveKey {
  float time;
  float value;
};

// Linear between keys, held flat outside them.
struct AnimationCurve {
  std::vector<CurveKey> keys;
  float Evaluate(float t) const;
};

enum class AnimatedProperty { Scale, OffsetX, OffsetY, Alpha };

struct AnimationClip {
  std::string name;
  float length = 1;
  bool loop = false;
  std::vector<std::pair<AnimatedProperty, AnimationCurve>> curves;
};

// What a clip makes of its object at the current time.
struct AnimationPose {
  float scale = 1;
  Vec2 offset{};
  float alpha = 1;
};

class Animation : public CopyableComponent<Animation> {
 public:
  std::vector<std::shared_ptr<const AnimationClip>> clips;  // the first is the default

  // Plays the default clip, or the named one; false if there is none.
  bool Play();
  bool Play(const std::string& clip_name);
  // Shows the named clip's last pose at once, as if it had played; false if there is none.
  bool ShowEnd(const std::string& clip_name);
  void Stop();
  bool isPlaying() const { return playing_ != nullptr; }
  const AnimationClip* current() const { return current_; }
  float time() const { return time_; }
  const AnimationPose& pose() const { return pose_; }
  int playCount() const { return play_count_; }

  void Update() override;

 private:
  void Sample();
  const AnimationClip* current_ = nullptr;
  const AnimationClip* playing_ = nullptr;
  float time_ = 0;
  int play_count_ = 0;
  AnimationPose pose_;
};

// The look an animator plays: a named controller; `avatar` picks the art.
struct AnimatorController {
  std::string name;
  int avatar = -1;
  int frames = 2;
  float framesPerSecond = 4;
};

class Animator : public CopyableComponent<Animator> {
 public:
  std::shared_ptr<const AnimatorController> controller;
  float speed = 1;

  float time() const { return time_; }
  int frame() const;
  void Rebind() { time_ = 0; }
  void Update() override;

 private:
  float time_ = 0;
};

}  // namespace clicker
