/*
 * Follows one pointer from press to release and decides what it meant. Down hit-tests the point
 * and records component ids, Move turns the press into a drag or checks that it is still on its
 * target, and Up ends the drag or acts on the component when press and release agree. Ids rather
 * than pointers are kept between events and looked up again at each use. Changes to buttons,
 * fields and dropdowns go through Engine::Post, while scroll views are changed directly.
 */
#include "engine/ui/pointer_input.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/ui/button.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_view.h"

namespace clicker {

namespace {
template <class T>
T* Live(const Engine& engine, uint64_t id) {
  return id ? dynamic_cast<T*>(engine.FindComponent(id)) : nullptr;
}
// The order decides which part counts when a hit carries several. A scroll view alone gives 0, so
// there is nothing to press.
uint64_t IdOf(const HitResult& hit) {
  if (hit.button) return hit.button->id();
  if (hit.refused) return hit.refused->id();
  if (hit.input) return hit.input->id();
  if (hit.dropdown) return hit.dropdown->id();
  return 0;
}
}  // namespace

ScrollView* PointerInput::Scroll() const { return Live<ScrollView>(engine_, scroll_); }

Button* PointerInput::heldButton() const {
  return down_ && !dragging_ && on_pressed_ ? Live<Button>(engine_, pressed_) : nullptr;
}

InputField* PointerInput::focusedField() const { return Live<InputField>(engine_, focused_); }

void PointerInput::Down(const Layout& layout, Vec2 point, int64_t time_us) {
  HitResult hit = layout.Hit(point);
  down_ = true;
  dragging_ = false;
  swallow_ = false;
  start_ = last_ = point;
  last_time_ = time_us;
  velocity_ = 0;
  scroll_ = hit.scroll ? hit.scroll->id() : 0;
  if (ScrollView* scroll = Scroll()) scroll->velocity = 0;  // a touch stops a fling

  // The open dropdown under the pointer stays open, since this press may be choosing one of its
  // options.
  bool open_hit = hit.dropdown && hit.dropdown->expanded;
  for (const LayoutNode& n : layout.nodes())
    if (n.dropdown && n.dropdown->expanded && !(open_hit && n.dropdown == hit.dropdown)) {
      uint64_t id = n.dropdown->id();
      engine_.Post(
          [this, id] {
            if (auto* d = Live<Dropdown>(engine_, id)) d->expanded = false;
          },
          n.dropdown);
      swallow_ = true;
    }
  pressed_ = swallow_ ? 0 : IdOf(hit);
  option_ = hit.option;
  on_pressed_ = pressed_ != 0;
}

void PointerInput::Move(const Layout& layout, Vec2 point, int64_t time_us) {
  if (!down_) return;
  ScrollView* scroll = Scroll();
  // Only vertical travel counts, and it must exceed the threshold: from y 100, 124 is still a
  // press and 125 is a drag.
  if (!dragging_ && scroll && std::fabs(point.y - start_.y) > kDragThreshold) {
    dragging_ = true;
    pressed_ = 0;
    scroll->dragging = true;
  }
  if (dragging_ && scroll) {
    scroll->ScrollBy(last_.y - point.y);
    float dt = static_cast<float>(time_us - last_time_) / 1e6f;
    // Smoothed: a steady 1000 pixels per second gives 700 after the first sample and 910 after the
    // second. Two events with the same time would divide by zero, so they are left out.
    if (dt > 0) velocity_ = 0.7f * ((point.y - last_.y) / dt) + 0.3f * velocity_;
  }
  on_pressed_ = pressed_ != 0 && IdOf(layout.Hit(point)) == pressed_;
  last_ = point;
  last_time_ = time_us;
}

void PointerInput::Up(const Layout& layout, Vec2 point, int64_t time_us) {
  if (!down_) return;
  down_ = false;
  on_pressed_ = false;
  if (dragging_) {
    dragging_ = false;
    if (ScrollView* scroll = Scroll()) {
      scroll->dragging = false;
      // A pointer that stopped before letting go does not fling.
      bool recent = time_us - last_time_ < 100'000;
      // The offset grows as the pointer's y shrinks, so the speed changes sign.
      scroll->Fling(recent ? -velocity_ : 0);
    }
    return;
  }
  if (swallow_) return;
  HitResult hit = layout.Hit(point);
  uint64_t pressed = std::exchange(pressed_, 0);
  bool same = pressed != 0 && IdOf(hit) == pressed;

  // Must come before the branches below: EndEdit clears focused_ and would wipe out a focus set
  // earlier.
  if (focused_ && !(same && hit.input && hit.input->id() == focused_)) EndEdit();
  if (!same) return;
  if (hit.button) {
    engine_.Post([button = hit.button] { button->Click(); }, hit.button);
  } else if (hit.refused) {
    engine_.Post([button = hit.refused] { button->Refuse(); }, hit.refused);
  } else if (hit.input) {
    focused_ = hit.input->id();
    engine_.Post([field = hit.input] { field->focused = true; }, hit.input);
  } else if (hit.dropdown) {
    Dropdown* d = hit.dropdown;
    // Pressing option 2 and releasing on option 3 fits neither branch, so the list stays open and
    // unchanged.
    if (option_ >= 0 && hit.option == option_) {
      engine_.Post(
          [d, option = option_] {
            d->expanded = false;
            d->SetValue(option);
          },
          d);
    } else if (option_ < 0 && hit.option < 0) {
      engine_.Post([d] { d->expanded = !d->expanded; }, d);
    }
  }
}

void PointerInput::Wheel(const Layout& layout, Vec2 point, float notches) {
  HitResult hit = layout.Hit(point);
  if (hit.scroll) {
    hit.scroll->velocity = 0;
    hit.scroll->ScrollBy(-notches * kWheelStep);
  }
}

void PointerInput::Cancel() {
  if (ScrollView* scroll = Scroll()) scroll->dragging = false;
  down_ = dragging_ = on_pressed_ = false;
  pressed_ = 0;
}

void PointerInput::TypeText(const std::string& utf8) {
  if (InputField* field = focusedField()) engine_.Post([field, utf8] { field->Append(utf8); }, field);
}

void PointerInput::Backspace() {
  if (InputField* field = focusedField()) engine_.Post([field] { field->Backspace(); }, field);
}

void PointerInput::EndEdit() {
  if (InputField* field = focusedField()) engine_.Post([field] { field->EndEdit(); }, field);
  // Cleared at once, not in the posted call, so text typed next no longer goes to this field.
  focused_ = 0;
}

}  // namespace clicker
