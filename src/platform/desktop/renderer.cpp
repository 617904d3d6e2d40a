#include "platform/desktop/renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/text.h"
#include "platform/texts.h"

namespace clicker {

namespace {
Uint8 Byte(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); }
SDL_Color Bytes(const Color& c) { return {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)}; }
// Animated alphas in sixteen steps, painted into the texture too: copying
// with an alpha modulation is several times slower in the software renderer.
float Steps(float alpha) { return std::round(std::clamp(alpha, 0.0f, 1.0f) * 16) / 16; }
float Luma(const Color& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

size_t CodePoints(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

enum CreaturePart { kBoth, kBack, kFront, kNotCreature };
int CreaturePartOf(SpriteName name) {
  switch (name) {
    case SpriteName::CreatureBack: return kBack;
    case SpriteName::CreatureFront: return kFront;
    case SpriteName::Creature: return kBoth;
    default: return kNotCreature;
  }
}
}  // namespace

art::CreatureFrame CreatureFrameOf(const LayoutNode& n, int& avatar) {
  avatar = n.image ? n.image->sprite.variant : 0;
  art::CreatureFrame frame;
  if (!n.animator) return frame;
  if (n.animator->controller && n.animator->controller->avatar >= 0) avatar = n.animator->controller->avatar;
  frame.squash = n.animator->frame() % 2 == 1;
  // A short blink every few seconds, each creature on its own beat.
  float period = 2.6f + static_cast<float>(avatar % 5) * 0.45f;
  frame.blink = std::fmod(n.animator->time() + static_cast<float>(avatar) * 0.83f, period) < 0.15f;
  return frame;
}

Viewport Viewport::Fit(int width, int height) {
  Viewport v;
  v.width = width;
  v.height = height;
  v.scale = std::min(width / kReferenceScreen.x, height / kReferenceScreen.y);
  v.ox = (width - kReferenceScreen.x * v.scale) / 2;
  v.oy = (height - kReferenceScreen.y * v.scale) / 2;
  return v;
}

SDL_Rect Viewport::Px(const Rect& r) const {
  // Edges rounded on their own, so that neighbours meet without gaps.
  int x0 = static_cast<int>(std::lround(ox + r.x * scale)), y0 = static_cast<int>(std::lround(oy + r.y * scale));
  int x1 = static_cast<int>(std::lround(ox + r.right() * scale));
  int y1 = static_cast<int>(std::lround(oy + r.bottom() * scale));
  return {x0, y0, x1 - x0, y1 - y0};
}

void Renderer::SetClip(const SDL_Rect& clip) {
  if (clip.x == clip_.x && clip.y == clip_.y && clip.w == clip_.w && clip.h == clip_.h) return;
  clip_ = clip;
  SDL_RenderSetClipRect(r_, &clip_);
}

void Renderer::FillRect(SDL_Rect px, Color c) {
  // An opaque fill is a plain fill: blending it would cost every pixel.
  SDL_SetRenderDrawBlendMode(r_, c.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(r_, Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a));
  SDL_RenderFillRect(r_, &px);
}

void Renderer::Copy(SDL_Texture* tex, SDL_Rect px, float alpha) {
  Uint8 a = Byte(alpha);
  if (!tex || a == 0) return;
  SDL_SetTextureAlphaMod(tex, a);
  SDL_RenderCopy(r_, tex, nullptr, &px);
}

void Renderer::Copy(const PaintedTexture* painted, SDL_Rect px) {
  if (!painted) return;
  SDL_Texture* tex = painted->texture;
  SDL_SetTextureAlphaMod(tex, 255);
  int from = painted->opaque_from, to = painted->opaque_to;
  if (px.w != painted->width || px.h != painted->height || to - from < 8) {
    SDL_RenderCopy(r_, tex, nullptr, &px);
    return;
  }
  auto band = [&](int y0, int y1, SDL_BlendMode mode) {
    if (y1 <= y0) return;
    SDL_SetTextureBlendMode(tex, mode);
    SDL_Rect src{0, y0, px.w, y1 - y0}, dst{px.x, px.y + y0, px.w, y1 - y0};
    SDL_RenderCopy(r_, tex, &src, &dst);
  };
  band(0, from, SDL_BLENDMODE_BLEND);
  band(from, to, SDL_BLENDMODE_NONE);
  band(to, px.h, SDL_BLENDMODE_BLEND);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
}

void Renderer::Draw(const Layout& layout, const Viewport& viewport, const DrawState& state) {
  vp_ = viewport;
  SDL_RenderSetClipRect(r_, nullptr);
  clip_ = {};
  const SDL_Rect screen = vp_.Screen();
  const auto& nodes = layout.nodes();
  // A full-screen backdrop (the usual canvas) paints every pixel of the
  // screen anyway; then only the bars beside it need clearing. Objects that
  // draw nothing (those holding only services) may come before it.
  bool backdrop = false;
  size_t first = 0;
  while (first < nodes.size() && !nodes[first].image && !nodes[first].text && !nodes[first].input &&
         !nodes[first].dropdown)
    ++first;
  if (first < nodes.size() && nodes[first].image && nodes[first].image->sprite.name == SpriteName::None &&
      nodes[first].image->color.a >= 1 && nodes[first].alpha >= 1) {
    SDL_Rect px = vp_.Px(nodes[first].rect), covered;
    backdrop = SDL_IntersectRect(&px, &screen, &covered) && covered.x == screen.x && covered.y == screen.y &&
               covered.w == screen.w && covered.h == screen.h;
  }
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r_, 8, 6, 14, 255);
  if (backdrop) {
    const SDL_Rect bars[] = {{0, 0, vp_.width, screen.y},
                             {0, screen.y + screen.h, vp_.width, vp_.height - screen.y - screen.h},
                             {0, screen.y, screen.x, screen.h},
                             {screen.x + screen.w, screen.y, vp_.width - screen.x - screen.w, screen.h}};
    for (const SDL_Rect& bar : bars)
      if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(r_, &bar);
  } else {
    SDL_RenderClear(r_);
  }
  fade_.assign(nodes.size(), 1.0f);
  if (labels_) labels_->clear();
  std::vector<const LayoutNode*> open_lists;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const LayoutNode& n = nodes[i];
    float fade = n.parent >= 0 ? fade_[static_cast<size_t>(n.parent)] : 1.0f;
    // What sits on a disabled button fades with it.
    if (n.button && !n.button->interactable) fade *= 0.6f;
    fade_[i] = fade;
    if (!n.Visible()) continue;
    SDL_Rect px = vp_.Px(n.rect);
    if (px.w <= 0 || px.h <= 0) continue;
    SDL_Rect clip = vp_.Px(n.clip), visible;
    SDL_IntersectRect(&clip, &screen, &clip);
    if (!SDL_IntersectRect(&px, &clip, &visible)) continue;
    SetClip(clip);
    if (n.image) DrawImage(n, px, fade, state);
    if (n.input)
      DrawInput(n, px, fade, state);
    else if (n.dropdown)
      DrawDropdown(n, px, fade);
    else if (n.text) {
      DrawnLabel drawn{&n};
      DrawLabel(n.text->text, StyleOf(n, {}), px, n.scale, fade, n.alpha, 0, labels_ ? &drawn : nullptr);
      if (labels_ && drawn.px > 0) labels_->push_back(drawn);
    }
    if (n.dropdown && n.dropdown->expanded) open_lists.push_back(&n);
  }
  SetClip(screen);
  for (const LayoutNode* n : open_lists) DrawDropdownList(*n, 1);
  sprites_.EndFrame();
  texts_.EndFrame();
}

void Renderer::DrawImage(const LayoutNode& n, SDL_Rect px, float fade, const DrawState& state) {
  const Image& img = *n.image;
  // Colour and alpha are painted into the texture.
  Color c = img.color;
  c.a *= fade * Steps(n.alpha);
  bool pressed = false;
  if (n.button) {
    if (!n.button->interactable) {
      float g = Luma(c) * 0.85f;
      c = {c.r * 0.25f + g * 0.75f, c.g * 0.25f + g * 0.75f, c.b * 0.25f + g * 0.75f, c.a};
    } else if (state.held == n.button) {
      pressed = true;
      c = {c.r * 0.78f, c.g * 0.78f, c.b * 0.78f, c.a};
    }
  }
  if (c.a <= 0.004f) {
    // An invisible tap area still answers a press with a faint flash.
    if (pressed) FillRect(px, {1, 1, 1, 0.08f * n.alpha});
    return;
  }
  const SpriteName shape = img.sprite.name;
  int part = CreaturePartOf(shape);
  if (part != kNotCreature) return DrawCreature(n, px, Bytes(c), part);
  int radius = img.cornerRadius > 0 ? static_cast<int>(std::lround(img.cornerRadius * n.scale * vp_.scale)) : -1;
  if (shape == SpriteName::None && radius <= 0) {
    FillRect(px, c);
    return;
  }
  if (shape == SpriteName::Heart || shape == SpriteName::Coin || shape == SpriteName::Cursor || shape == SpriteName::Note ||
      shape == SpriteName::NoteCrossed || shape == SpriteName::Gear || shape == SpriteName::Gem) {
    // Round things stay round in any box.
    int s = std::min(px.w, px.h);
    px = {px.x + (px.w - s) / 2, px.y + (px.h - s) / 2, s, s};
  }
  Copy(sprites_.Shape(shape, img.sprite.variant, px.w, px.h, radius, Bytes(c)), px);
  if (shape == SpriteName::Cover) {
    int s = std::min(px.h * 2 / 7, px.w / 3);
    SDL_Rect icon{px.x + (px.w - s) / 2, px.y + px.h / 2 - s - s / 3, s, s};
    Copy(sprites_.CoverIcon(img.sprite.variant, s, Bytes({1, 1, 1, std::min(1.0f, c.a * 1.1f) * 0.9f})), icon);
  }
}

void Renderer::DrawCreature(const LayoutNode& n, SDL_Rect px, SDL_Color tint, int which) {
  int avatar = 0;
  art::CreatureFrame frame = CreatureFrameOf(n, avatar);
  int s = std::min(px.w, px.h);
  SDL_Rect dst{px.x + (px.w - s) / 2, px.y + (px.h - s) / 2, s, s};
  if (which == kBoth || which == kBack)
    Copy(sprites_.Creature(avatar, art::CreatureLayer::Back, frame, s, tint), dst);
  if (which == kBoth || which == kFront)
    Copy(sprites_.Creature(avatar, art::CreatureLayer::Front, frame, s, tint), dst);
}

Renderer::TextStyle Renderer::StyleOf(const LayoutNode& n, TextStyle style) const {
  if (n.text) {
    style.size = n.text->fontSize;
    style.color = n.text->color;
    style.align = n.text->align == TextAlign::Left ? 0 : (n.text->align == TextAlign::Center ? 1 : 2);
    style.bold = n.text->bold;
  }
  return style;
}

int Renderer::DrawLabel(const std::string& text, const TextStyle& style, SDL_Rect px, float scale, float fade,
                        float alpha, int pad, DrawnLabel* drawn) {
  Color c = style.color;
  c.a *= fade * Steps(alpha);
  int size = static_cast<int>(std::lround(style.size * scale * vp_.scale));
  int room = px.w - 2 * pad;
  const TextCache::Rendered* t = c.a > 0 ? texts_.Get(text, size, style.bold, room, px.h, style.align, Bytes(c)) : nullptr;
  if (!t) return px.x + pad;
  int w = t->width, h = t->height;
  if (w > room && room > 0) {  // wrapped lines wider than the box: scale to fit
    h = h * room / w;
    w = room;
  }
  int x = style.align == 0 ? px.x + pad : (style.align == 1 ? px.x + (px.w - w) / 2 : px.x + px.w - pad - w);
  int y = px.y + (px.h - h) / 2;
  if (Luma(c) > 0.45f) {
    // Light text gets a soft drop shadow so it reads on any panel.
    int d = std::max(1, size / 16);
    if (auto* shadow = texts_.Get(text, size, style.bold, room, px.h, style.align, Bytes({0, 0, 0, c.a * 0.45f})))
      Copy(shadow->texture, {x, y + d, w, h}, 1);
  }
  Copy(t->texture, {x, y, w, h}, 1);
  if (drawn) {
    drawn->box = {x, y, w, h};
    // Scaled down to fit as well: the size as it shows.
    drawn->px = t->width > 0 ? t->px * w / t->width : t->px;
    drawn->asked_px = size;
  }
  return x + w;
}

void Renderer::DrawInput(const LayoutNode& n, SDL_Rect px, float fade, const DrawState& state) {
  const InputField& f = *n.input;
  TextStyle style = StyleOf(n, {});
  int pad = static_cast<int>(std::lround(18 * n.scale * vp_.scale));
  std::string shown = f.text();
  if (f.content == InputContent::Password) {
    shown.clear();
    for (size_t i = CodePoints(f.text()); i > 0; --i) shown += texts::PasswordDot();
  }
  int end = px.x + pad;
  if (shown.empty() && !f.placeholder.empty()) {
    TextStyle hint = style;
    hint.color.a *= 0.45f;
    DrawLabel(f.placeholder, hint, px, n.scale, fade, n.alpha, pad);
  } else {
    end = DrawLabel(shown, style, px, n.scale, fade, n.alpha, pad);
  }
  if (!f.focused) return;
  Color ink = style.color;
  ink.a *= n.alpha * fade;
  int line = std::max(2, static_cast<int>(std::lround(3 * n.scale * vp_.scale)));
  FillRect({px.x + pad / 2, px.y + px.h - line - 2, px.w - pad, line}, {ink.r, ink.g, ink.b, ink.a * 0.5f});
  if (std::fmod(state.seconds, 1.0) < 0.55) {
    int h = static_cast<int>(std::lround(style.size * 1.1f * n.scale * vp_.scale));
    if (shown.empty()) end = style.align == 1 ? px.x + px.w / 2 : px.x + pad;
    FillRect({end + 1, px.y + (px.h - h) / 2, line, h}, ink);
  }
}

void Renderer::DrawDropdown(const LayoutNode& n, SDL_Rect px, float fade) {
  const Dropdown& d = *n.dropdown;
  if (!n.image)
    Copy(sprites_.Shape(SpriteName::None, 0, px.w, px.h, px.h / 5, Bytes({0.96f, 0.95f, 0.92f, fade * Steps(n.alpha)})), px);
  TextStyle style = StyleOf(n, {});
  int pad = static_cast<int>(std::lround(20 * n.scale * vp_.scale));
  int arrow = px.h;
  SDL_Rect caption{px.x, px.y, px.w - arrow, px.h};
  if (d.value() >= 0 && d.value() < static_cast<int>(d.options.size()))
    DrawLabel(d.options[static_cast<size_t>(d.value())], style, caption, n.scale, fade, n.alpha, pad);
  TextStyle mark = style;
  mark.align = 1;
  mark.size *= 0.7f;
  DrawLabel(texts::DropdownArrow(), mark, {px.x + px.w - arrow, px.y, arrow, px.h}, n.scale, fade, n.alpha, 0);
}

void Renderer::DrawDropdownList(const LayoutNode& n, float fade) {
  const Dropdown& d = *n.dropdown;
  TextStyle style = StyleOf(n, {});
  style.color = {0.1f, 0.1f, 0.14f, 1};
  int pad = static_cast<int>(std::lround(20 * n.scale * vp_.scale));
  for (int i = 0; i < static_cast<int>(d.options.size()); ++i) {
    SDL_Rect row = vp_.Px(DropdownOptionRect(n.rect, i));
    FillRect(row, i == d.value() ? Color{0.85f, 0.9f, 1.0f, fade} : Color{0.98f, 0.97f, 0.95f, fade});
    FillRect({row.x, row.y + row.h - 1, row.w, 1}, {0, 0, 0, 0.15f * fade});
    DrawLabel(d.options[static_cast<size_t>(i)], style, row, n.scale, fade, 1, pad);
  }
}

}  // namespace clicker
