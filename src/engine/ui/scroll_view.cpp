/*
 * Moves the offset by drags, wheel steps and flings, and passes every change through Clamp, which
 * keeps it in range and asks for a new layout only when it differs from the last one reported.
 */
#include "engine/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace clicker {

void ScrollView::SetExtents(float viewport_height, float content_height) {
  max_offset_ = std::max(0.0f, content_height - viewport_height);
  Clamp();
}

void ScrollView::ScrollBy(float delta) {
  offset += delta;
  Clamp();
}

void ScrollView::Fling(float pixels_per_second) { velocity = pixels_per_second; }

void ScrollView::Clamp() {
  float clamped = std::clamp(offset, 0.0f, max_offset_);
  if (clamped != offset) velocity = 0;  // a fling stops at the ends
  offset = clamped;
  if (offset != laid_out_offset_) {
    laid_out_offset_ = offset;
    TouchLayout();
  }
}

void ScrollView::Update() {
  if (dragging || velocity == 0) return;
  float dt = engine().deltaTime();
  ScrollBy(velocity * dt);
  // Exponential decay: at friction 5, 0.2 seconds leave about 37 percent of the speed.
  velocity *= std::exp(-friction * dt);
  if (std::fabs(velocity) < 20) velocity = 0;
}

}  // namespace clicker
