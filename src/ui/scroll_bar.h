#pragma once
// A scroll view's bar: a track beside the view and a thumb that shows how
// much of the content is in sight and where. Shown only while the content
// is taller than the view, so a list that runs on below says so.
#include "engine/component.h"

namespace clicker {

class GameObject;
class ScrollView;

class ScrollBar : public Component {
 public:
  ScrollView* view = nullptr;
  GameObject* track = nullptr;  // as tall as the view
  GameObject* thumb = nullptr;  // a child of the track, anchored at its top

  void Update() override;

  // The shortest thumb, in reference pixels: one that can still be seen.
  static constexpr float kMinThumb = 60;
};

}  // namespace clicker
