#pragma once
// Draws a layout with SDL: images (plain colour or painted sprites, tinted
// by their colour), text labels, buttons with pressed and disabled looks,
// input fields with a caret, dropdowns, creatures by their animator.
#include <SDL.h>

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

class Renderer {
 public:
  Renderer(SDL_Renderer* renderer, SpriteCache& sprites, TextCache& texts)
      : r_(renderer), sprites_(sprites), texts_(texts) {}
  void Draw(const Layout& layout, const Viewport& viewport, const DrawState& state);
  // While set, each Draw fills `labels` with the text labels it drew.
  void RecordLabels(std::vector<DrawnLabel>* labels) { labels_ = labels; }

 private:
  struct TextStyle {
    float size = 40;
    Color color{0.1f, 0.1f, 0.14f, 1};
    int align = 0;  // 0 left, 1 centre, 2 right
    bool bold = false;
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
  std::vector<DrawnLabel>* labels_ = nullptr;
};

}  // namespace clicker
