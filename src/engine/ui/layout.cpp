/*
 * Flattens the object trees into a list of screen rectangles in draw order and answers pointer
 * queries from it. Build starts at the roots, and Add places one object and then its children,
 * handing down the scale, translation, clip and alpha gathered so far. Nodes name their parent by
 * index and hold raw pointers to objects and components, so Refresh has to run after a scene
 * change before Find or Hit is used. The component lists and the height of the bottom bars carry
 * over from one build to the next.
 */
#include "engine/ui/layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/engine.h"
#include "engine/ui/animation.h"
#include "engine/ui/bottom_bar.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/text.h"

namespace clicker {

Rect Rect::Intersect(const Rect& o) const {
  float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  float x1 = std::min(right(), o.right()), y1 = std::min(bottom(), o.bottom());
  // Rectangles that do not meet give a size of 0 rather than a negative one, and such a rectangle
  // contains no point.
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

Rect AnchoredRect(Vec2 parent_size, const Transform& t) {
  float ax0 = t.anchorMin.x * parent_size.x, ax1 = t.anchorMax.x * parent_size.x;
  float ay0 = t.anchorMin.y * parent_size.y, ay1 = t.anchorMax.y * parent_size.y;
  // The size is added to the span between the anchors. In a parent 1000 wide, anchors 0 and 1 with
  // size -40 give a width of 960; with pivot 0.5 and position 0 the left edge is at 20.
  float w = ax1 - ax0 + t.size.x;
  float h = ay1 - ay0 + t.size.y;
  // The pivot sits on the anchors' own pivot point, moved by localPosition.
  float px = ax0 + (ax1 - ax0) * t.pivot.x + t.localPosition.x;
  float py = ay0 + (ay1 - ay0) * t.pivot.y + t.localPosition.y;
  return {px - t.pivot.x * w, py - t.pivot.y * h, w, h};
}

Rect DropdownOptionRect(const Rect& box, int index) {
  // Option 0 starts right at the box's bottom edge: for a box at y 100 that is 40 high, option 1
  // starts at 180.
  return {box.x, box.bottom() + box.h * static_cast<float>(index), box.w, box.h};
}

namespace {
enum Kind { kImage, kText, kButton, kInput, kDropdown, kScroll, kAnimator, kBottomBar, kAnimation, kKinds };
int KindOf(Component* c) {
  if (dynamic_cast<Image*>(c)) return kImage;
  if (dynamic_cast<Text*>(c)) return kText;
  if (dynamic_cast<Button*>(c)) return kButton;
  if (dynamic_cast<InputField*>(c)) return kInput;
  if (dynamic_cast<Dropdown*>(c)) return kDropdown;
  if (dynamic_cast<ScrollView*>(c)) return kScroll;
  if (dynamic_cast<Animator*>(c)) return kAnimator;
  if (dynamic_cast<BottomBar*>(c)) return kBottomBar;
  if (dynamic_cast<Animation*>(c)) return kAnimation;
  return kKinds;
}
}  // namespace

const Layout::Parts& Layout::PartsOf(const GameObject& obj) {
  Parts& p = parts_[obj.id()];
  // The version is stored plus one, so a new entry with version 0 does not pass for a filled one
  // when the object's own version is 0.
  if (p.version == obj.componentsVersion() + 1) return p;
  p.version = obj.componentsVersion() + 1;
  p.list.clear();
  for (auto& c : obj.components())
    if (int kind = KindOf(c.get()); kind != kKinds) p.list.push_back({kind, c.get()});
  return p;
}

bool Layout::Refresh(const Engine& engine, Vec2 screen) {
  if (engine.serial() == engine_serial_ && engine.layoutVersion() == built_version_ && screen == built_screen_)
    return false;
  Build(engine, screen);
  return true;
}

void Layout::Build(const Engine& engine, Vec2 screen) {
  // The cached entries point at the previous engine's components, so they must not be found under
  // the new engine's object ids.
  if (engine.serial() != engine_serial_) parts_.clear();
  engine_serial_ = engine.serial();
  built_screen_ = screen;
  // Objects that went away leave their entries; drop them now and then.
  if (parts_.size() > 4 * nodes_.size() + 256) parts_.clear();
  // The first pass cuts scroll views by the bar height of the last build. If the bars turn out to
  // lie elsewhere, a second pass uses the new height. Without bars both values are infinity, which
  // compare equal, so one pass is enough.
  for (int pass = 0; pass < 2; ++pass) {
    nodes_.clear();
    Rect all{0, 0, screen.x, screen.y};
    for (GameObject* root : RootsInDrawOrder(engine)) Add(*root, -1, screen, 1, 1, 0, 0, all, 1);
    float bars_top = std::numeric_limits<float>::infinity();
    for (const LayoutNode& n : nodes_)
      if (n.bottomBar && n.rect.h > 0) bars_top = std::min(bars_top, n.rect.y);
    if (bars_top == bars_top_) break;
    bars_top_ = bars_top;
  }
  // After the build: what it clamped (a scroll offset) is in this layout.
  built_version_ = engine.layoutVersion();
  ++builds_;
}

void Layout::Add(GameObject& obj, int parent, Vec2 parent_size, float psx, float psy, float ptx, float pty,
                 const Rect& clip, float alpha) {
  // Returning here leaves out the whole subtree, as children are only reached through their
  // parent.
  if (!obj.activeSelf() || obj.destroyRequested()) return;
  const Transform& t = std::as_const(obj).transform();
  Rect local = AnchoredRect(parent_size, t);

  LayoutNode node;
  node.object = &obj;
  node.parent = parent;
  Animation* animation = nullptr;
  // The first enabled one of each kind.
  for (const Part& part : PartsOf(obj).list) {
    Component* c = part.component;
    if (!c->enabled()) continue;
    switch (part.kind) {
      case kImage:
        if (!node.image) node.image = static_cast<Image*>(c);
        break;
      case kText:
        if (!node.text) node.text = static_cast<Text*>(c);
        break;
      case kButton:
        if (!node.button) node.button = static_cast<Button*>(c);
        break;
      case kInput:
        if (!node.input) node.input = static_cast<InputField*>(c);
        break;
      case kDropdown:
        if (!node.dropdown) node.dropdown = static_cast<Dropdown*>(c);
        break;
      case kScroll:
        if (!node.scroll) node.scroll = static_cast<ScrollView*>(c);
        break;
      case kAnimator:
        if (!node.animator) node.animator = static_cast<Animator*>(c);
        break;
      case kBottomBar:
        if (!node.bottomBar) node.bottomBar = static_cast<BottomBar*>(c);
        break;
      case kAnimation:
        if (!animation) animation = static_cast<Animation*>(c);
        break;
    }
  }

  Vec2 offset{};
  float pose_scale = 1;
  if (animation) {
    const AnimationPose& pose = animation->pose();
    offset = pose.offset;
    pose_scale = pose.scale;
    alpha *= std::clamp(pose.alpha, 0.0f, 1.0f);
  }
  if (parent >= 0) {
    const LayoutNode& p = nodes_[static_cast<size_t>(parent)];
    // y runs down, so a positive scroll offset moves the content up.
    if (p.scroll && p.scroll->content == &obj) offset.y -= p.scroll->offset;
  }

  // Local point q maps to the parent as pivot + (q - pivot) * k, then on to the screen.
  float kx = t.localScale.x * pose_scale, ky = t.localScale.y * pose_scale;
  float pivot_x = t.pivot.x * local.w, pivot_y = t.pivot.y * local.h;
  float sx = psx * kx, sy = psy * ky;
  // Scaling leaves the pivot where it is: with a parent scale of 1, x 100, width 200, pivot 0.5
  // and k 0.5, the left edge moves to 150 and the width becomes 100, so the centre stays at 200.
  float tx = psx * (local.x + pivot_x + offset.x - pivot_x * kx) + ptx;
  float ty = psy * (local.y + pivot_y + offset.y - pivot_y * ky) + pty;
  float w = local.w * sx, h = local.h * sy;
  // A negative scale mirrors the object, so the rectangle is turned back to a positive size for
  // hit tests; the children still get the signed scale and translation.
  node.rect = {w < 0 ? tx + w : tx, h < 0 ? ty + h : ty, std::fabs(w), std::fabs(h)};
  node.clip = clip;
  node.scale = std::fabs(sy);
  node.alpha = alpha;

  Rect child_clip = clip;
  if (node.scroll) {
    // Ends above the bars at the bottom; its top stays where it is.
    if (node.rect.bottom() > bars_top_ && sy > 0) {
      // A view from y 200 to 1920 with bars at 1770 loses 150. A view that starts below the top of
      // the bars loses its full height and no more.
      const float cut = node.rect.bottom() - std::max(bars_top_, node.rect.y);
      node.rect.h -= cut;
      // The cut is in screen pixels and local.h in local units. It has to shrink before the
      // extents are set and the children are placed, since both go by it.
      local.h -= cut / sy;
    }
    child_clip = clip.Intersect(node.rect);
    if (const GameObject* content = node.scroll->content; content && content->parent() == &obj) {
      Rect c = AnchoredRect({local.w, local.h}, content->transform());
      // Must come before the children are added: this can clamp the scroll offset, which Add reads
      // when it places the content.
      node.scroll->SetExtents(local.h, c.h * std::fabs(content->transform().localScale.y));
    }
  }

  int index = static_cast<int>(nodes_.size());
  // Parents go in before their children, so a later node is drawn on top. The list may reallocate
  // as it grows, which is why children get an index and not a reference.
  nodes_.push_back(node);
  for (int i = 0; i < obj.ChildCount(); ++i)
    Add(*obj.GetChild(i), index, {local.w, local.h}, sx, sy, tx, ty, child_clip, alpha);
}

// Searches linearly, and gives null for an object that was not laid out in the last build, such as
// an inactive one.
const LayoutNode* Layout::Find(const GameObject& object) const {
  for (auto& n : nodes_)
    if (n.object == &object) return &n;
  return nullptr;
}

HitResult Layout::Hit(Vec2 point) const {
  HitResult hit;
  // Looks for the scroll view separately, so a press on a button inside a view still reports that
  // view for dragging or wheel input.
  for (size_t i = nodes_.size(); i-- > 0;) {
    const LayoutNode& n = nodes_[i];
    if (n.scroll && n.clip.Contains(point) && n.rect.Contains(point)) {
      hit.scroll = n.scroll;
      break;
    }
  }
  // An open dropdown's list lies over everything else. (Opening one moves
  // no layout, so the open ones are looked for here.)
  for (size_t i = nodes_.size(); i-- > 0;) {
    const LayoutNode& n = nodes_[i];
    if (!n.dropdown || !n.dropdown->expanded) continue;
    int count = static_cast<int>(n.dropdown->options.size());
    // Options are not tested against the node's clip, so a list can be hit where it reaches past
    // the edge of its scroll view.
    for (int option = 0; option < count; ++option)
      if (DropdownOptionRect(n.rect, option).Contains(point)) {
        hit.node = static_cast<int>(i);
        hit.dropdown = n.dropdown;
        hit.option = option;
        return hit;
      }
  }
  for (size_t i = nodes_.size(); i-- > 0;) {
    const LayoutNode& n = nodes_[i];
    bool catches = (n.image && n.image->raycastTarget) || n.button || n.input || n.dropdown;
    // The clip test keeps parts that are scrolled out of sight from catching presses.
    if (!catches || !n.clip.Contains(point) || !n.rect.Contains(point)) continue;
    hit.node = static_cast<int>(i);
    // Climbs from the catcher to the nearest handler, so an image inside a button presses that
    // button. On one object a button goes before an input field, and that before a dropdown.
    for (int h = hit.node; h >= 0; h = nodes_[static_cast<size_t>(h)].parent) {
      const LayoutNode& handler = nodes_[static_cast<size_t>(h)];
      if (handler.button) {
        (handler.button->interactable ? hit.button : hit.refused) = handler.button;
        return hit;
      }
      if (handler.input) {
        hit.input = handler.input;
        return hit;
      }
      if (handler.dropdown) {
        hit.dropdown = handler.dropdown;
        return hit;
      }
    }
    // A catcher with no handler above it still ends the search: node is set, no control is, and
    // nothing underneath gets the press.
    return hit;
  }
  return hit;
}

}  // namespace clicker
