#pragma once
// Draws a layout with SDL: each node's components paint themselves from
// their looks (ui_looks.h); this keeps the looks of the last picture, finds
// what changed and repaints only there, in the layout's order.
#include <SDL.h>

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/textures.h"
#include "desktop/ui_looks.h"
#include "engine/ui/layout.h"

namespace clicker {

class Button;
class InputField;

// Where a text label landed and at which size, for tests that check the
// picture's labels (see Renderer::RecordLabels).
struct DrawnLabel {
  const LayoutNode* node = nullptr;
  SDL_Rect box{};    // the drawn text, in output pixels
  int px = 0;        // the size drawn at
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
  // Each node's look, and what it painted, from the last picture.
  using Look = NodeLook;
  // Whether a node's painting reaches a region being repainted.
  static bool Reaches(const Look& look, const SDL_Rect& region);
  void CapturePlace(const LayoutNode& n, Look& look) const;
  // A picture's steps: its looks taken, compared with the last picture's
  // (true when it must be painted whole), changes no one would see left
  // out, and the repaint.
  void TakeLooks(const Layout& layout, const DrawState& state, bool full);
  bool FindChanges();
  void LeaveOutCovered(const std::vector<LayoutNode>& nodes, const DrawState& state, bool full);
  void Repaint(const std::vector<LayoutNode>& nodes, const DrawState& state, bool full);
  void Paint(const std::vector<LayoutNode>& nodes, const SDL_Rect* region, const DrawState& state, bool backdrop);
  // The nodes from `from` on that reach the region (every one without a
  // region), in order, and the open dropdown lists over them.
  void PaintNodes(const std::vector<LayoutNode>& nodes, const SDL_Rect* region, size_t from);
  // Before a whole picture: the screen cleared, or only the bars beside a
  // backdrop that paints all of it.
  void ClearWhole(const std::vector<LayoutNode>& nodes, bool backdrop_shortcut);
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

  void SetClip(const SDL_Rect& clip);

  SDL_Renderer* r_;
  SpriteCache& sprites_;
  TextCache& texts_;
  UiPainter painter_;  // its viewport, and whether sprites are only asked for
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
  bool have_picture_ = false;
  const Layout* last_layout_ = nullptr;
  uint64_t last_builds_ = 0;
  mutable std::vector<double> change_times_;
  bool last_moved_ = false;
  std::vector<DrawnLabel>* labels_ = nullptr;

  // A repainted square whose looks all match an earlier repaint of it shows
  // what it showed then: a creature cycles through a few frames over the
  // same panel. On SDL's own renderer its pixels are kept and copied back,
  // one plain copy instead of every layer blended again.
  struct Kept {
    SDL_Rect region;
    size_t from;              // the cover it was painted from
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
