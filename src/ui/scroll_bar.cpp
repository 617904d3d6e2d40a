/*
 * Each frame sizes and places the thumb from the view's offset and the two heights, writing only
 * values that changed.
 */
#include "ui/scroll_bar.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/ui/scroll_view.h"

namespace clicker {

void ScrollBar::Update() {
  if (!view || !view->content || !track || !thumb) return;
  const float height = track->transform().size.y;
  const float content = view->content->transform().size.y;
  const bool runs_on = content > height + 0.5f && height > 0;
  if (track->activeSelf() != runs_on) track->SetActive(runs_on);
  if (!runs_on) return;
  // Height 600 and content 1800 give a thumb of 200; offset 600 of travel 1200 then puts its top
  // at 200 and its centre at 300.
  const float length = std::max(kMinThumb, height * height / content);
  const float travel = std::max(content - height, 1.0f);
  const float along = std::clamp(view->offset / travel, 0.0f, 1.0f) * (height - length);
  Transform& t = thumb->transform();
  if (t.size.y != length) t.size.y = length;
  if (t.localPosition.y != along + length / 2) t.localPosition.y = along + length / 2;
}

}  // namespace clicker
