#pragma once
// Draws a layout with SDL: images (plain colour or painted sprites, tinted
// by their colour), text labels, buttons with pressed and disabled looks,
// input fields with a caret, dropdowns, creatures by their animator.
#include <SDL.h>

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/desktop/textures.h"
#include "platform/ui/layout.h"

namespace clicker {

class Button;
class InputField;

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

// Which creature an image shows and in which frame look: the animator's
// controller and frame when there is one, else the sprite's variant.
art::CreatureFrame CreatureFrameOf(const LayoutNode& node, int& avatar);

struct DrawState {
  const Button* held = nullptr;  // pressed look
  double seconds = 0;            // real time, for the caret's blink
};

// Where a text label landed and at which size, for tests that check the
// picture's labels (see Renderer::RecordLabels).
struct DrawnLabel {
  const LayoutNode* node = nullptr;
  SDL_Rect box{};   // the drawn text, in output pixels
  int px = 0;       // the size drawn at
  int asked_px = 0;  // the size its style asks for
};

// Draws what changed since the last picture. Every node's look (its
// rectangles, alpha, colours, sprite, creature frame, texts, pressed and
// disabled looks, caret) is kept from the last picture; a draw compares the
// layout against it and repaints only the rectangles where something came,
// went, moved or changed, everything under them included, so no stale pixel
// stays. What a node painted last time is known to the pixel, which covers
// shadows and text that overflow its box.
class Renderer {
 public:
  Renderer(SDL_Renderer* renderer, SpriteCache& sprites, TextCache& texts);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
  // Repaints what changed, or everything when `full` (a new window size, a
  // target whose pixels do not survive a present). Returns the repainted
  // rectangles, empty when nothing changed.
  const std::vector<SDL_Rect>& Draw(const Layout& layout, const Viewport& viewport, const DrawState& state,
                                    bool full = true);
  // Goes through a whole picture without painting it, queueing on the
  // sprite cache (see SpriteCache::Defer) every sprite it lacks at this
  // size, and on the text cache every text; with `every_look`, a
  // creature's other frame and blink too. Returns how many sprites are
  // queued. The next draw paints whole.
  size_t AskSprites(const Layout& layout, const Viewport& viewport, const DrawState& state, bool every_look);
  // While set, each picture painted whole fills `labels` with the text
  // labels it drew.
  void RecordLabels(std::vector<DrawnLabel>* labels) { labels_ = labels; }
  // Whether the last draw moved anything (a new layout); a picture that
  // changed only in its looks has no reason to expect more next frame.
  bool lastDrawMoved() const { return last_moved_; }
  // Real seconds until a creature's frame or blink or a caret's blink
  // changes the picture, from the last draw's layout; negative for never.
  double UntilNextLookChange(const Layout& layout, double time_scale);
  // Repainted squares copied back from an earlier picture (see KeepSquare).
  size_t keptSquaresShown() const { return squares_shown_; }

 private:
  struct Look {
    const GameObject* object = nullptr;
    uint64_t id = 0;
    bool visible = false;
    SDL_Rect px{}, clip{};
    float alpha = 1, fade = 1;
    bool has_image = false, has_text = false, has_input = false, has_dropdown = false;
    Color color{};
    Sprite sprite{};
    float radius = 0;
    uint32_t creature = 0;
    uint8_t button = 0;  // 1 interactable, 2 disabled, | 4 held
    std::string text;
    Color text_color{};
    float font_size = 0;
    int align = 0;
    bool bold = false;
    std::string input_text, placeholder;
    bool focused = false, caret = false;
    int content = 0;
    int value = 0;
    bool expanded = false;
    std::vector<std::string> options;
    SDL_Rect painted{};  // what it painted last time, in window pixels
    bool SameAs(const Look& o) const;
  };
  // Whether a node's painting reaches a region being repainted.
  static bool Reaches(const Look& look, const SDL_Rect& region);
  void CapturePlace(const LayoutNode& n, Look& look) const;
  void Capture(const LayoutNode& n, float fade, const DrawState& state, Look& look) const;
  void Paint(const std::vector<LayoutNode>& nodes, const SDL_Rect* region, const DrawState& state, bool backdrop);
  // Before a whole picture: the sprites it lacks painted on worker threads
  // (the texts rendered here meanwhile), not one by one as they are met.
  void PaintAhead(const std::vector<LayoutNode>& nodes, const DrawState& state);
  void AddDirty(SDL_Rect r);
  // The last node that paints every pixel of the region opaquely (0: none).
  size_t CoveredUpTo(const std::vector<LayoutNode>& nodes, const SDL_Rect& region, const DrawState& state);
  size_t FindCover(const std::vector<LayoutNode>& nodes, const SDL_Rect& region, const DrawState& state);
  // CoveredUpTo's answers since this picture's looks were taken.
  struct Covered {
    SDL_Rect region;
    const Button* held;
    size_t up_to;
  };
  std::vector<Covered> covered_;

  struct TextStyle {
    float size = 40;
    Color color{0.1f, 0.1f, 0.14f, 1};
    int align = 0;  // 0 left, 1 centre, 2 right
    bool bold = false;
    bool top = false;  // from the top of the box (less the pad) instead of its middle
  };
  void DrawImage(const LayoutNode& n, SDL_Rect px, float fade, const DrawState& state);
  void DrawCreature(const LayoutNode& n, SDL_Rect px, SDL_Color tint, int which);
  // `fade` is painted into the text, `alpha` applied while copying. Returns
  // the right edge of what was drawn, in pixels.
  int DrawLabel(const std::string& text, const TextStyle& style, SDL_Rect px, float scale, float fade, float alpha,
                int pad, DrawnLabel* drawn = nullptr);
  void DrawInput(const LayoutNode& n, SDL_Rect px, float fade, const DrawState& state);
  void DrawDropdown(const LayoutNode& n, SDL_Rect px, float fade);
  void DrawDropdownList(const LayoutNode& n, float fade);
  void FillRect(SDL_Rect px, Color c);
  void Copy(SDL_Texture* tex, SDL_Rect px, float alpha);
  // Opaque rows go without blending, which the software renderer does
  // several times faster.
  void Copy(const PaintedTexture* painted, SDL_Rect px);
  TextStyle StyleOf(const LayoutNode& n, TextStyle fallback) const;
  void SetClip(const SDL_Rect& clip);

  SDL_Renderer* r_;
  SpriteCache& sprites_;
  TextCache& texts_;
  Viewport vp_;
  SDL_Rect clip_{};
  std::vector<float> fade_;
  std::vector<Look> looks_, next_looks_;
  std::unordered_map<uint64_t, size_t> by_id_;
  std::vector<SDL_Rect> dirty_;
  std::vector<size_t> changed_;
  // A node whose look changed: what it painted last and where it may paint
  // now (empty when that is inside the first), and its painted bounds.
  struct Change {
    size_t index;
    SDL_Rect was, now, kept;
  };
  std::vector<Change> changes_;
  // While a node paints: its own clip and the bounds of what it painted.
  SDL_Rect node_clip_{}, bounds_{};
  bool have_picture_ = false;
  const Layout* last_layout_ = nullptr;
  uint64_t last_builds_ = 0;
  mutable std::vector<double> change_times_;
  bool last_moved_ = false;
  bool asking_ = false, every_look_ = false;
  std::vector<DrawnLabel>* labels_ = nullptr;

  // A repainted square whose looks all match an earlier repaint of it shows
  // what it showed then: a creature cycles through a few frames over the
  // same panel. On SDL's own renderer its pixels are kept and copied back,
  // one plain copy instead of every layer blended again.
  struct Kept {
    SDL_Rect region;
    size_t from;  // the cover it was painted from
    std::vector<Look> looks;  // of what it painted, in order, with what each painted
    SDL_Texture* pixels;
    uint64_t used;
  };
  bool ShowKept(const SDL_Rect& region, size_t from);
  void KeepSquare(const SDL_Rect& region, size_t from);
  uint64_t Fingerprint(const SDL_Rect& region, size_t from) const;
  void DropKept();
  void DropKeptGone();
  bool keeps_squares_ = false;
  Uint32 kept_format_ = 0;
  bool any_open_list_ = false;  // a dropdown's list paints beyond its box
  std::vector<Kept> kept_;
  uint64_t kept_clock_ = 0;
  size_t squares_shown_ = 0;
  std::vector<uint64_t> repainted_;  // fingerprints of repaints lately
  std::vector<size_t> drawn_;        // what a region's repaint paints
  std::vector<uint32_t> kept_pixels_;
};

}  // namespace clicker
