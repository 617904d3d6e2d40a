#pragma once
// A vertical scroll view: its `content` child slides up and down inside the
// view's rectangle, and only the part inside is drawn and can be hit.
// The offset is in reference pixels: 0 shows the top of the content.
#include "engine/component.h"

namespace clicker {

class GameObject;

class ScrollView : public Component {
 public:
  GameObject* content = nullptr;
  float offset = 0;
  float velocity = 0;  // reference pixels per second, after a fling
  float friction = 5;  // how fast a fling dies down (per second)
  bool dragging = false;

  // The layout tells how tall the view and its content are; the offset is
  // kept inside what can be shown.
  void SetExtents(float viewport_height, float content_height);
  float maxOffset() const { return max_offset_; }
  void ScrollBy(float delta);
  void Fling(float pixels_per_second);

  // Lets a fling glide to a stop.
  void Update() override;

 private:
  void Clamp();
  float max_offset_ = 0;
  float laid_out_offset_ = 0;  // what the layout last heard of
};

}  // namespace clicker
