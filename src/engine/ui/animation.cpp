/*
 * Advances clip playback and turns the clip's time into a pose. Play and ShowEnd choose the
 * current clip and sample it at once; Update moves the time on only while a clip is playing, then
 * samples again. The current clip stays set after playback ends, so the last pose remains in
 * place.
 */
#include "engine/ui/animation.h"

#include <cmath>

#include "engine/engine.h"

namespace clicker {

float AnimationCurve::Evaluate(float t) const {
  if (keys.empty()) return 0;
  if (t <= keys.front().time) return keys.front().value;
  for (size_t i = 1; i < keys.size(); ++i) {
    // Keys must be in ascending time order, as the first key at or after t closes the segment.
    // Keys (0, 1) and (2, 3) at t = 0.5 give f = 0.25 and the value 1.5.
    if (t <= keys[i].time) {
      const auto& a = keys[i - 1];
      const auto& b = keys[i];
      float span = b.time - a.time;
      float f = span > 0 ? (t - a.time) / span : 1;
      return a.value + (b.value - a.value) * f;
    }
  }
  return keys.back().value;
}

bool Animation::Play() { return !clips.empty() && Play(clips.front()->name); }

bool Animation::Play(const std::string& clip_name) {
  for (auto& clip : clips)
    if (clip->name == clip_name) {
      current_ = playing_ = clip.get();
      time_ = 0;
      ++play_count_;
      Sample();
      return true;
    }
  return false;
}

bool Animation::ShowEnd(const std::string& clip_name) {
  for (auto& clip : clips)
    if (clip->name == clip_name) {
      current_ = clip.get();
      playing_ = nullptr;
      time_ = clip->length;
      Sample();
      return true;
    }
  return false;
}

void Animation::Stop() { playing_ = nullptr; }

void Animation::Update() {
  if (!playing_) return;
  time_ += engine().deltaTime();
  if (time_ >= playing_->length) {
    if (playing_->loop && playing_->length > 0) {
      // Keeps the overshoot, so a loop does not drift: length 1 and time 1.05 go on from 0.05.
      time_ = std::fmod(time_, playing_->length);
    } else {
      time_ = playing_->length;
      Sample();
      playing_ = nullptr;
      return;
    }
  }
  Sample();
}

void Animation::Sample() {
  if (!current_) return;
  // Starts from the defaults, so a property without a curve in this clip does not keep the
  // previous clip's value.
  AnimationPose pose;
  for (auto& [prop, curve] : current_->curves) {
    float v = curve.Evaluate(time_);
    switch (prop) {
      case AnimatedProperty::Scale: pose.scale = v; break;
      case AnimatedProperty::OffsetX: pose.offset.x = v; break;
      case AnimatedProperty::OffsetY: pose.offset.y = v; break;
      case AnimatedProperty::Alpha: pose.alpha = v; break;
    }
  }
  if (pose.scale != pose_.scale || pose.offset.x != pose_.offset.x || pose.offset.y != pose_.offset.y ||
      pose.alpha != pose_.alpha)
    TouchLayout();
  pose_ = pose;
}

int Animator::frame() const {
  if (!controller || controller->frames <= 1) return 0;
  return static_cast<int>(std::floor(time_ * controller->framesPerSecond)) % controller->frames;
}

void Animator::Update() { time_ += engine().deltaTime() * speed; }

}  // namespace clicker
