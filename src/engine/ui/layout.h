#pragma once
// Where every active object lands on the screen, and what a pointer at a
// point would hit. Both the renderer and the input use one layout, so what is
// drawn and what can be clicked never drift apart.
//
// Everything here is in reference pixels of the 1080x1920 screen (x right,
// y down); the front end maps that onto the window.
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "base/math.h"
#include "engine/game_object.h"

namespace clicker {

class Engine;
class Image;
class Text;
class Button;
class InputField;
class Dropdown;
class ScrollView;
class Animation;
class Animator;
class AudioSource;
class BottomBar;

inline constexpr Vec2 kReferenceScreen{1080, 1920};

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  float right() const { return x + w; }
  float bottom() const { return y + h; }
  bool Contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
  bool Overlaps(const Rect& o) const { return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom(); }
  Rect Intersect(const Rect& o) const;
  bool operator==(const Rect&) const = default;
};

// The rectangle of an object inside a parent of `parent_size`, in the
// parent's own units with its top-left corner at (0, 0); scale left out.
Rect AnchoredRect(Vec2 parent_size, const Transform& t);

struct LayoutNode {
  GameObject* object = nullptr;
  int parent = -1;  // index of the parent's node, -1 for a root
  Rect rect;        // on the screen
  Rect clip;        // the part that may show (scroll views cut their content)
  float scale = 1;  // screen pixels per local unit; text sizes follow it
  float alpha = 1;  // animation alphas of this object and those above
  Image* image = nullptr;
  Text* text = nullptr;
  Button* button = nullptr;
  InputField* input = nullptr;
  Dropdown* dropdown = nullptr;
  ScrollView* scroll = nullptr;
  Animator* animator = nullptr;
  BottomBar* bottomBar = nullptr;

  bool Visible() const { return rect.Overlaps(clip) && alpha > 0; }
};

// What a press at a point lands on.
struct HitResult {
  int node = -1;                 // the top-most node that catches pointers
  Button* button = nullptr;      // the button that takes the press
  Button* refused = nullptr;     // or the button that is not interactable and swallows it
  InputField* input = nullptr;   // or the input field
  Dropdown* dropdown = nullptr;  // or the dropdown (its box, or one of its open options)
  int option = -1;               // the option of an open dropdown, when one was hit
  ScrollView* scroll = nullptr;  // the innermost scroll view under the point
};

// An open dropdown lists its options under its box, one box-high row each.
Rect DropdownOptionRect(const Rect& box, int index);

class Layout {
 public:
  // Lays out every active object, in draw order (roots by their Canvas
  // sorting order, parents before children, siblings in order). Tells each scroll view its extents on the way; a
  // scroll view ends above the bars fixed at the bottom of the screen.
  void Build(const Engine& engine, Vec2 screen = kReferenceScreen);
  // Builds again only when something that moves the layout changed since
  // the last build (Engine::layoutVersion); returns whether it did.
  bool Refresh(const Engine& engine, Vec2 screen = kReferenceScreen);
  const std::vector<LayoutNode>& nodes() const { return nodes_; }
  // Counts builds: the same count, the same nodes in the same places.
  uint64_t builds() const { return builds_; }
  const LayoutNode* Find(const GameObject& object) const;

  // The top-most catcher of pointers under the point, in reverse draw order:
  // images that are raycast targets, buttons, input fields and dropdowns.
  // The press goes to the nearest handler at or above it; a button that is
  // not interactable swallows it.
  HitResult Hit(Vec2 point) const;

 private:
  // What an object carries that the layout cares about, found once per
  // change of its components rather than at every build.
  struct Part {
    int kind;
    Component* component;
  };
  struct Parts {
    uint32_t version = 0;
    std::vector<Part> list;  // in component order
  };
  const Parts& PartsOf(const GameObject& object);
  void Add(GameObject& object, int parent, Vec2 parent_size, float sx, float sy, float tx, float ty, const Rect& clip,
           float alpha);
  std::vector<LayoutNode> nodes_;
  std::unordered_map<uint64_t, Parts> parts_;  // by object id
  uint64_t engine_serial_ = 0;
  uint64_t builds_ = 0;
  uint64_t built_version_ = 0;
  Vec2 built_screen_{};
  // The top of the highest bottom bar at the last build (infinity: none).
  // The bars are mostly laid out after the scroll views they cut (a later
  // root), so a build goes by the last one's and is made again when that
  // turned out to be stale: only when a bar comes, goes or changes height.
  float bars_top_ = std::numeric_limits<float>::infinity();
};

}  // namespace clicker
