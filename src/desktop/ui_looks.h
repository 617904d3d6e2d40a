#pragma once
// What each UI component shows, as the renderer keeps it from one picture to
// the next, and how it paints that: an image (a colour, a painted sprite, a
// creature), a text label, an input field with its caret, a dropdown and its
// open list. The renderer (renderer.h) only compares looks, tracks the damage
// they leave, keeps squares and orders the painting; a look paints from what
// it holds, never from the live component.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "desktop/art.h"
#include "desktop/textures.h"
#include "engine/ui/button.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/text.h"

namespace clicker {

struct DrawnLabel;

struct DrawState {
  const Button* held = nullptr;  // pressed look
  double seconds = 0;            // real time, for the caret's blink
};

// Which creature an image shows and in which frame look: the animator's
// controller and frame when there is one, else the sprite's variant.
art::CreatureFrame CreatureFrameOf(const LayoutNode& node, int& avatar);

namespace ui_paint {
inline Uint8 Byte(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); }
inline SDL_Color Bytes(const Color& c) { return {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)}; }
// Animated alphas in sixteen steps, painted into the texture too: copying
// with an alpha modulation is several times slower in the software renderer.
inline float Steps(float alpha) { return std::round(std::clamp(alpha, 0.0f, 1.0f) * 16) / 16; }
inline float Luma(const Color& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
inline bool Empty(const SDL_Rect& r) { return r.w <= 0 || r.h <= 0; }
inline SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  SDL_Rect u;
  SDL_UnionRect(&a, &b, &u);
  return u;
}
inline SDL_Rect Intersection(const SDL_Rect& a, const SDL_Rect& b) {
  SDL_Rect i{};
  return SDL_IntersectRect(&a, &b, &i) ? i : SDL_Rect{};
}

enum CreaturePart { kBoth, kBack, kFront, kNotCreature };
inline int CreaturePartOf(SpriteName name) {
  switch (name) {
    case SpriteName::CreatureBack: return kBack;
    case SpriteName::CreatureFront: return kFront;
    case SpriteName::Creature: return kBoth;
    default: return kNotCreature;
  }
}
}  // namespace ui_paint

// The reference screen fitted into the window, uniformly scaled, centred,
// with bars where the window's shape differs.
struct Viewport {
  int width = 0, height = 0;  // output pixels
  float scale = 0.5f;         // output pixels per reference pixel
  float ox = 0, oy = 0;       // where the reference screen starts

  static Viewport Fit(int width, int height);
  SDL_Rect Px(const Rect& r) const;
  SDL_Rect Screen() const { return Px({0, 0, kReferenceScreen.x, kReferenceScreen.y}); }
  // The bars above, below and beside the screen (some may be empty).
  std::array<SDL_Rect, 4> Bars() const;
  Vec2 ToReference(float px, float py) const { return {(px - ox) / scale, (py - oy) / scale}; }
};

struct TextStyle {
  float size = 40;
  Color color{0.1f, 0.1f, 0.14f, 1};
  int align = 0;  // 0 left, 1 centre, 2 right
  bool bold = false;
  bool top = false;  // from the top of the box (less the pad) instead of its middle
};

// The SDL side of painting a node: fills, copies and labels, clipped by the
// renderer, with the bounds of what the node painted gathered as it goes.
// While `asking`, nothing is painted: sprites and texts are only asked for.
class UiPainter {
 public:
  UiPainter(SDL_Renderer* renderer, SpriteCache& sprites, TextCache& texts)
      : r(renderer), sprites(sprites), texts(texts) {}

  SDL_Renderer* r;
  SpriteCache& sprites;
  TextCache& texts;
  Viewport vp;
  bool asking = false, every_look = false;
  // While a node paints: its own clip and the bounds of what it painted.
  SDL_Rect node_clip{}, bounds{};

  // Reference pixels of a node at `scale`, in output pixels.
  int Px(float reference, float scale) const { return static_cast<int>(std::lround(reference * scale * vp.scale)); }
  void FillRect(SDL_Rect px, Color c);
  void Copy(SDL_Texture* tex, SDL_Rect px, float alpha);
  // Opaque rows go without blending, which the software renderer does
  // several times faster.
  void Copy(const PaintedTexture* painted, SDL_Rect px);
  // `fade` is painted into the text, `alpha` applied while copying. Returns
  // the right edge of what was drawn, in pixels.
  int DrawLabel(const std::string& text, const TextStyle& style, SDL_Rect px, float scale, float fade, float alpha,
                int pad, DrawnLabel* drawn = nullptr);
};

struct NodeLook;

struct ImageLook {
  Color color{};
  Sprite sprite{};
  float radius = 0;
  uint32_t creature = 0;  // avatar << 2 | blink << 1 | squash, for creatures
  int avatar = 0;
  art::CreatureFrame frame{};

  void Take(const LayoutNode& n);
  bool Same(const ImageLook& o) const;
  void Paint(UiPainter& p, const NodeLook& at) const;
};

// A text's style, and its words when it is a plain label (an input or a
// dropdown shows words of its own in this style).
struct TextLook {
  Color color{};
  float size = 0;
  int align = 0;  // TextAlign
  bool bold = false;
  std::string text;

  void Take(const Text& t, bool label);
  bool SameStyle(const TextLook& o) const;
  TextStyle Style() const;
  void Paint(UiPainter& p, const NodeLook& at, DrawnLabel* drawn) const;
};

struct InputLook {
  std::string text, placeholder;
  bool focused = false, caret = false;
  bool multi_line = false;
  int content = 0;  // InputContent

  void Take(const InputField& f, const DrawState& state);
  bool Same(const InputLook& o) const;
  void Paint(UiPainter& p, const NodeLook& at) const;
};

struct DropdownLook {
  int value = 0;
  bool expanded = false;
  std::vector<std::string> options;

  Rect box;  // in reference pixels, where the open list hangs from; never compared

  void Take(const Dropdown& d, const Rect& at);
  bool Same(const DropdownLook& o) const;
  void Paint(UiPainter& p, const NodeLook& at) const;
  // The open list, over whatever lies below the box.
  void PaintList(UiPainter& p, const NodeLook& at) const;
};

// A node's look: where it is, how faded, and its components' looks. Strings
// and lists are kept between pictures, so an unchanged look copies nothing.
struct NodeLook {
  const GameObject* object = nullptr;
  uint64_t id = 0;
  bool visible = false;
  SDL_Rect px{}, clip{};
  float alpha = 1, fade = 1;
  float scale = 1;     // taken with the looks but never compared: it follows the box, which is
  uint8_t button = 0;  // 1 interactable, 2 disabled, | 4 held
  bool has_image = false, has_text = false, has_input = false, has_dropdown = false;
  ImageLook image;
  TextLook text;
  InputLook input;
  DropdownLook dropdown;
  SDL_Rect painted{};  // what it painted last time, in window pixels

  // Texts may spill out of the box (shadows, lines taller than it).
  bool words() const { return has_text || has_input || has_dropdown; }
  // The looks of the components a layout node holds (the place is taken
  // apart: it stays while the layout does).
  void Take(const LayoutNode& n, float fade, const DrawState& state);
  bool SameAs(const NodeLook& o) const;
  // Its components in their order: the image under what it holds.
  void Paint(UiPainter& p, DrawnLabel* label) const;
};

namespace ui_paint {
inline bool SameColor(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
inline bool SameRect(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
}  // namespace ui_paint

// Taken and compared at every picture for every node: inline, as the
// renderer's loops were when these lived in them.
inline void ImageLook::Take(const LayoutNode& n) {
  const Image& img = *n.image;
  color = img.color;
  sprite = img.sprite;
  radius = img.cornerRadius;
  creature = 0;
  if (ui_paint::CreaturePartOf(img.sprite.name) != ui_paint::kNotCreature) {
    frame = CreatureFrameOf(n, avatar);
    creature = static_cast<uint32_t>(avatar) << 2 | (frame.squash ? 1u : 0u) | (frame.blink ? 2u : 0u);
  }
}

inline bool ImageLook::Same(const ImageLook& o) const {
  return ui_paint::SameColor(color, o.color) && sprite == o.sprite && radius == o.radius && creature == o.creature;
}

inline void TextLook::Take(const Text& t, bool label) {
  color = t.color;
  size = t.fontSize;
  align = static_cast<int>(t.align);
  bold = t.bold;
  if (label && text != t.text) text = t.text;
}

inline bool TextLook::SameStyle(const TextLook& o) const {
  return ui_paint::SameColor(color, o.color) && size == o.size && align == o.align && bold == o.bold;
}

inline void InputLook::Take(const InputField& f, const DrawState& state) {
  if (text != f.text()) text = f.text();
  if (placeholder != f.placeholder) placeholder = f.placeholder;
  focused = f.focused;
  caret = f.focused && std::fmod(state.seconds, 1.0) < 0.55;
  content = static_cast<int>(f.content);
  multi_line = f.multiLine;
}

inline bool InputLook::Same(const InputLook& o) const {
  return text == o.text && placeholder == o.placeholder && focused == o.focused && caret == o.caret &&
         content == o.content && multi_line == o.multi_line;
}

inline void DropdownLook::Take(const Dropdown& d, const Rect& at) {
  box = at;
  value = d.value();
  expanded = d.expanded;
  if (options != d.options) options = d.options;
}

inline bool DropdownLook::Same(const DropdownLook& o) const {
  return value == o.value && expanded == o.expanded && options == o.options;
}

inline void NodeLook::Take(const LayoutNode& n, float fade_from_parents, const DrawState& state) {
  if (!visible) return;
  alpha = n.alpha;
  fade = fade_from_parents;
  scale = n.scale;
  button = n.button ? static_cast<uint8_t>((n.button->interactable ? 1 : 2) | (state.held == n.button ? 4 : 0)) : 0;
  has_image = n.image != nullptr;
  has_text = n.text != nullptr;
  has_input = n.input != nullptr;
  has_dropdown = n.dropdown != nullptr;
  if (n.image) image.Take(n);
  if (n.text) text.Take(*n.text, !n.input && !n.dropdown);
  if (n.input) input.Take(*n.input, state);
  if (n.dropdown) dropdown.Take(*n.dropdown, n.rect);
}

inline bool NodeLook::SameAs(const NodeLook& o) const {
  if (visible != o.visible) return false;
  if (!visible) return true;
  if (!ui_paint::SameRect(px, o.px) || !ui_paint::SameRect(clip, o.clip) || alpha != o.alpha || fade != o.fade ||
      button != o.button || has_image != o.has_image || has_text != o.has_text || has_input != o.has_input ||
      has_dropdown != o.has_dropdown)
    return false;
  if (has_image && !image.Same(o.image)) return false;
  if (words() && !text.SameStyle(o.text)) return false;
  if (has_input && !input.Same(o.input)) return false;
  if (has_dropdown && !dropdown.Same(o.dropdown)) return false;
  return !has_text || has_input || has_dropdown || text.text == o.text.text;
}

}  // namespace clicker
