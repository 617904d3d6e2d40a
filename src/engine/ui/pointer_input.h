#pragma once
// Turns pointer downs, moves and ups (reference pixels, on the layout that is
// on screen) into button presses, input-field focus, dropdown choices and
// scrolling, as a touch screen would:
// - a press lands on release, and only if it ends on the button it began on;
// - a pointer that travels far enough inside a scroll view drags the view
//   instead, and the press is dropped;
// - while a dropdown is open, a press anywhere else only closes it.
// Whatever runs game code (button listeners, text changes) is posted to the
// engine, so it runs on the main thread in the frame's event phase.
#include <cstdint>
#include <string>

#include "base/math.h"

namespace clicker {

class Engine;
class Layout;
class Button;
class InputField;
class ScrollView;

class PointerInput {
 public:
  explicit PointerInput(Engine& engine) : engine_(engine) {}

  void Down(const Layout& layout, Vec2 point, int64_t time_us);
  void Move(const Layout& layout, Vec2 point, int64_t time_us);
  void Up(const Layout& layout, Vec2 point, int64_t time_us);
  // Mouse wheel notches; positive scrolls towards the top.
  void Wheel(const Layout& layout, Vec2 point, float notches);
  // The pointer left (window lost, touch cancelled): nothing is pressed.
  void Cancel();

  // Keyboard, for the focused input field.
  void TypeText(const std::string& utf8);
  void Backspace();
  void EndEdit();

  // The button being held with the pointer still on it (its pressed look).
  Button* heldButton() const;
  InputField* focusedField() const;
  bool dragging() const { return dragging_; }

  static constexpr float kDragThreshold = 24;  // reference pixels
  static constexpr float kWheelStep = 160;

 private:
  ScrollView* Scroll() const;
  Engine& engine_;
  bool down_ = false;
  bool dragging_ = false;
  bool on_pressed_ = false;
  Vec2 start_{}, last_{};
  int64_t last_time_ = 0;
  float velocity_ = 0;    // pointer speed along y, reference pixels per second
  uint64_t pressed_ = 0;  // component ids; 0 = none
  uint64_t scroll_ = 0;
  uint64_t focused_ = 0;
  int option_ = -1;
  bool swallow_ = false;  // this press only closed a dropdown
};

}  // namespace clicker
