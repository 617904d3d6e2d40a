#include "platform/desktop/renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/text.h"
#include "ui/text_table.h"

namespace clicker {

namespace {
Uint8 Byte(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); }
float Luma(const Color& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

size_t CodePoints(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

enum CreaturePart { kBoth, kBack, kFront, kNotCreature };
int CreaturePartOf(const std::string& name) {
  if (name == T(TextId::SpriteCreatureBack)) return kBack;
  if (name == T(TextId::SpriteCreatureFront)) return kFront;
  if (name == T(TextId::SpriteCreature)) return kBoth;
  return kNotCreature;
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
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(r_, Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a));
  SDL_RenderFillRect(r_, &px);
}

void Renderer::Copy(SDL_Texture* tex, SDL_Rect px, Color c) {
  if (!tex || c.a <= 0) return;
  SDL_SetTextureColorMod(tex, Byte(c.r), Byte(c.g), Byte(c.b));
  SDL_SetTextureAlphaMod(tex, Byte(c.a));
  SDL_RenderCopy(r_, tex, nullptr, &px);
}

void Renderer::Draw(const Layout& layout, const Viewport& viewport, const DrawState& state) {
  vp_ = viewport;
  SDL_RenderSetClipRect(r_, nullptr);
  clip_ = {};
  SDL_SetRenderDrawColor(r_, 8, 6, 14, 255);
  SDL_RenderClear(r_);
  const SDL_Rect screen = vp_.Screen();
  const auto& nodes = layout.nodes();
  fade_.assign(nodes.size(), 1.0f);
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
    else if (n.text)
      DrawLabel(n.text->text, StyleOf(n, {}), px, n.scale, n.alpha * fade, 0);
    if (n.dropdown && n.dropdown->expanded) open_lists.push_back(&n);
  }
  SetClip(screen);
  for (const LayoutNode* n : open_lists) DrawDropdownList(*n, 1);
  sprites_.EndFrame();
  texts_.EndFrame();
}

void Renderer::DrawImage(const LayoutNode& n, SDL_Rect px, float fade, const DrawState& state) {
  const Image& img = *n.image;
  Color c = img.color;
  c.a *= n.alpha * fade;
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
  const std::string& name = img.sprite.name;
  int part = name.empty() ? kNotCreature : CreaturePartOf(name);
  if (part != kNotCreature) return DrawCreature(n, px, c, part);
  art::Shape shape = art::ShapeOf(name);
  int radius = img.cornerRadius > 0 ? static_cast<int>(std::lround(img.cornerRadius * n.scale * vp_.scale)) : -1;
  if (shape == art::Shape::None || (shape == art::Shape::Plain && radius <= 0)) {
    FillRect(px, c);
    return;
  }
  if (shape == art::Shape::Heart || shape == art::Shape::Coin) {
    // Round things stay round in any box.
    int s = std::min(px.w, px.h);
    px = {px.x + (px.w - s) / 2, px.y + (px.h - s) / 2, s, s};
  }
  Copy(sprites_.Shape(shape, img.sprite.variant, px.w, px.h, radius), px, c);
  if (shape == art::Shape::Cover) {
    int s = std::min(px.h * 2 / 7, px.w / 3);
    SDL_Rect icon{px.x + (px.w - s) / 2, px.y + px.h / 2 - s - s / 3, s, s};
    Copy(sprites_.CoverIcon(img.sprite.variant, s), icon, {1, 1, 1, std::min(1.0f, c.a * 1.1f) * 0.9f});
  }
}

void Renderer::DrawCreature(const LayoutNode& n, SDL_Rect px, Color tint, int which) {
  int avatar = 0;
  art::CreatureFrame frame = CreatureFrameOf(n, avatar);
  int s = std::min(px.w, px.h);
  SDL_Rect dst{px.x + (px.w - s) / 2, px.y + (px.h - s) / 2, s, s};
  if (which == kBoth || which == kBack)
    Copy(sprites_.Creature(avatar, art::CreatureLayer::Back, frame, s), dst, tint);
  if (which == kBoth || which == kFront)
    Copy(sprites_.Creature(avatar, art::CreatureLayer::Front, frame, s), dst, tint);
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
                        int pad) {
  Color c = style.color;
  c.a *= fade;
  int size = static_cast<int>(std::lround(style.size * scale * vp_.scale));
  int room = px.w - 2 * pad;
  const TextCache::Rendered* t = c.a > 0 ? texts_.Get(text, size, style.bold, room) : nullptr;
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
    Copy(t->texture, {x, y + d, w, h}, {0, 0, 0, c.a * 0.45f});
  }
  Copy(t->texture, {x, y, w, h}, c);
  return x + w;
}

void Renderer::DrawInput(const LayoutNode& n, SDL_Rect px, float fade, const DrawState& state) {
  const InputField& f = *n.input;
  TextStyle style = StyleOf(n, {});
  int pad = static_cast<int>(std::lround(18 * n.scale * vp_.scale));
  std::string shown = f.text();
  if (f.content == InputContent::Password) {
    shown.clear();
    for (size_t i = CodePoints(f.text()); i > 0; --i) shown += T(TextId::PasswordDot);
  }
  int end = px.x + pad;
  if (shown.empty() && !f.placeholder.empty()) {
    TextStyle hint = style;
    hint.color.a *= 0.45f;
    DrawLabel(f.placeholder, hint, px, n.scale, n.alpha * fade, pad);
  } else {
    end = DrawLabel(shown, style, px, n.scale, n.alpha * fade, pad);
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
  if (!n.image) Copy(sprites_.Shape(art::Shape::Plain, 0, px.w, px.h, px.h / 5), px, {0.96f, 0.95f, 0.92f, n.alpha * fade});
  TextStyle style = StyleOf(n, {});
  int pad = static_cast<int>(std::lround(20 * n.scale * vp_.scale));
  int arrow = px.h;
  SDL_Rect caption{px.x, px.y, px.w - arrow, px.h};
  if (d.value() >= 0 && d.value() < static_cast<int>(d.options.size()))
    DrawLabel(d.options[static_cast<size_t>(d.value())], style, caption, n.scale, n.alpha * fade, pad);
  TextStyle mark = style;
  mark.align = 1;
  mark.size *= 0.7f;
  DrawLabel(T(TextId::DropdownArrow), mark, {px.x + px.w - arrow, px.y, arrow, px.h}, n.scale, n.alpha * fade, 0);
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
    DrawLabel(d.options[static_cast<size_t>(i)], style, row, n.scale, fade, pad);
  }
}

}  // namespace clicker
