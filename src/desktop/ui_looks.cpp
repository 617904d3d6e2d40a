/*
 * Draws the nodes of the interface, from reference-screen units down to SDL calls. Viewport turns
 * reference rectangles into window pixels, NodeLook::Paint picks which looks of a node to draw,
 * and those go through UiPainter's fills, copies and labels. The textures come from the sprite and
 * text caches. With `asking` set the same code runs without drawing: sprites and labels are only
 * requested from the caches, so both passes must arrive at the same sizes and colours for the work
 * done ahead to be found.
 */
#include "desktop/ui_looks.h"

#include "desktop/renderer.h"
#include "text/texts.h"
#include "text/utf8.h"

namespace clicker {

using namespace ui_paint;

Viewport Viewport::Fit(int width, int height) {
  Viewport v;
  v.width = width;
  v.height = height;
  // The smaller ratio makes the whole reference screen fit, and the space left over is split
  // evenly. If the reference were 100 x 200, a 300 x 400 window would give scale 2, ox 50 and oy
  // 0.
  v.scale = std::min(width / kReferenceScreen.x, height / kReferenceScreen.y);
  v.ox = (width - kReferenceScreen.x * v.scale) / 2;
  v.oy = (height - kReferenceScreen.y * v.scale) / 2;
  return v;
}

std::array<SDL_Rect, 4> Viewport::Bars() const {
  const SDL_Rect s = Screen();
  // Top and bottom span the full width, while the sides cover only the height between them, so no
  // corner is filled twice. Bars with no space left over come out empty.
  return {SDL_Rect{0, 0, width, s.y}, SDL_Rect{0, s.y + s.h, width, height - s.y - s.h}, SDL_Rect{0, s.y, s.x, s.h},
          SDL_Rect{s.x + s.w, s.y, width - s.x - s.w, s.h}};
}

SDL_Rect Viewport::Px(const Rect& r) const {
  // Edges rounded on their own, so that neighbours meet without gaps.
  int x0 = static_cast<int>(std::lround(ox + r.x * scale)), y0 = static_cast<int>(std::lround(oy + r.y * scale));
  int x1 = static_cast<int>(std::lround(ox + r.right() * scale));
  int y1 = static_cast<int>(std::lround(oy + r.bottom() * scale));
  // The size follows from the rounded edges, so equal boxes can differ by a pixel: at scale 1.5
  // and no offset, boxes of width 1 at x = 0 and x = 1 become 2 and 1 pixels wide.
  return {x0, y0, x1 - x0, y1 - y0};
}

void UiPainter::FillRect(SDL_Rect px, Color c) {
  // The bounds grow in an asking pass too, so they cover fills that were not drawn.
  bounds = Union(bounds, Intersection(px, node_clip));
  if (asking) return;
  // An opaque fill is a plain fill: blending it would cost every pixel.
  SDL_SetRenderDrawBlendMode(r, c.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(r, Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a));
  SDL_RenderFillRect(r, &px);
}

void UiPainter::Copy(SDL_Texture* tex, SDL_Rect px, float alpha) {
  Uint8 a = Byte(alpha);
  if (!tex || a == 0) return;
  bounds = Union(bounds, Intersection(px, node_clip));
  // The alpha stays set on the texture, which the cache shares between uses, so each copy sets it
  // anew.
  SDL_SetTextureAlphaMod(tex, a);
  SDL_RenderCopy(r, tex, nullptr, &px);
}

void UiPainter::Copy(const PaintedTexture* painted, SDL_Rect px) {
  // When asking, the cache call that produced the argument has already queued the sprite, so there
  // is nothing left to do.
  if (!painted || asking) return;
  bounds = Union(bounds, Intersection(px, node_clip));
  SDL_Texture* tex = painted->texture;
  SDL_SetTextureAlphaMod(tex, 255);
  int from = painted->opaque_from, to = painted->opaque_to;
  // The opaque rows are counted in texture rows and hold only for an unscaled copy. Below 8 of
  // them, three separate copies gain too little.
  if (px.w != painted->width || px.h != painted->height || to - from < 8) {
    SDL_RenderCopy(r, tex, nullptr, &px);
    return;
  }
  auto band = [&](int y0, int y1, SDL_BlendMode mode) {
    if (y1 <= y0) return;
    SDL_SetTextureBlendMode(tex, mode);
    SDL_Rect src{0, y0, px.w, y1 - y0}, dst{px.x, px.y + y0, px.w, y1 - y0};
    SDL_RenderCopy(r, tex, &src, &dst);
  };
  // With a height of 100 and opaque rows 12 to 88, only the 24 rows at the top and bottom are
  // blended.
  band(0, from, SDL_BLENDMODE_BLEND);
  band(from, to, SDL_BLENDMODE_NONE);
  band(to, px.h, SDL_BLENDMODE_BLEND);
  // Put back because the cached texture is shared, and the plain copy above relies on it blending.
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
}

// Returns the right edge of the text, where InputLook puts its caret, or the padded left edge when
// nothing was drawn. In those cases `drawn` is left untouched.
int UiPainter::DrawLabel(const std::string& text, const TextStyle& style, SDL_Rect px, float scale, float fade,
                         float alpha, int pad, DrawnLabel* drawn) {
  Color c = style.color;
  c.a *= fade * Steps(alpha);
  int size = static_cast<int>(std::lround(style.size * scale * vp.scale));
  int room = px.w - 2 * pad;
  // Size, room, alignment and colours must equal those of the Get calls below, shadow included.
  // They are all part of the cache key, and a difference would mean rendering the text again when
  // it is drawn.
  if (asking) {
    if (c.a <= 0) return px.x + pad;
    texts.Ask(text, size, style.bold, room, px.h, style.align, Bytes(c));
    if (Luma(c) > 0.45f) texts.Ask(text, size, style.bold, room, px.h, style.align, Bytes({0, 0, 0, c.a * 0.45f}));
    return px.x + pad;
  }
  const TextCache::Rendered* t =
      c.a > 0 ? texts.Get(text, size, style.bold, room, px.h, style.align, Bytes(c)) : nullptr;
  if (!t) return px.x + pad;
  int w = t->width, h = t->height;
  // A text 240 wide and 48 high in a room of 200 is drawn at 200 x 40.
  if (w > room && room > 0) {  // wrapped lines wider than the box: scale to fit
    h = h * room / w;
    w = room;
  }
  int x = style.align == 0 ? px.x + pad : (style.align == 1 ? px.x + (px.w - w) / 2 : px.x + px.w - pad - w);
  // At the top, the padding gives way in a low box: text 50 high in a box of 60 with a padding of
  // 18 starts 10 down.
  int y = style.top ? px.y + std::min(pad, std::max(0, px.h - h)) : px.y + (px.h - h) / 2;
  if (Luma(c) > 0.45f) {
    // Light text gets a soft drop shadow so it reads on any panel.
    int d = std::max(1, size / 16);
    // Drawn first so that the text lies over it. `t` is still valid after this second Get, as
    // adding an entry does not move the others.
    if (auto* shadow = texts.Get(text, size, style.bold, room, px.h, style.align, Bytes({0, 0, 0, c.a * 0.45f})))
      Copy(shadow->texture, {x, y + d, w, h}, 1);
  }
  Copy(t->texture, {x, y, w, h}, 1);
  if (drawn) {
    // For a text rendered at 20 px and squeezed from 240 to 200 wide, the px recorded here is 16.
    drawn->box = {x, y, w, h};
    // Scaled down to fit as well: the size as it shows.
    drawn->px = t->width > 0 ? t->px * w / t->width : t->px;
    drawn->asked_px = size;
  }
  return x + w;
}

// ---- Images

namespace {
void PaintCreature(UiPainter& p, const ImageLook& look, SDL_Rect px, SDL_Color tint, int which) {
  // Creatures are square, so the largest square that fits is centred in the box.
  int s = std::min(px.w, px.h);
  SDL_Rect dst{px.x + (px.w - s) / 2, px.y + (px.h - s) / 2, s, s};
  if (p.asking && p.every_look) {
    // Every look it will take soon, not only this one: a frame or blink
    // painted when it first shows would cost that frame its time.
    for (int each_look = 0; each_look < 4; ++each_look) {
      // The two bits run through all four combinations, from neither to squash and blink together.
      const art::CreatureFrame each{.squash = (each_look & 1) != 0, .blink = (each_look & 2) != 0};
      if (which == kBoth || which == kBack) p.sprites.Creature(look.avatar, art::CreatureLayer::Back, each, s, tint);
      if (which == kBoth || which == kFront) p.sprites.Creature(look.avatar, art::CreatureLayer::Front, each, s, tint);
    }
    return;
  }
  // The back layer goes first so that the front one covers it. `which` lets a node draw just one
  // of the two.
  if (which == kBoth || which == kBack)
    p.Copy(p.sprites.Creature(look.avatar, art::CreatureLayer::Back, look.frame, s, tint), dst);
  if (which == kBoth || which == kFront)
    p.Copy(p.sprites.Creature(look.avatar, art::CreatureLayer::Front, look.frame, s, tint), dst);
}
}  // namespace

void ImageLook::Paint(UiPainter& p, const NodeLook& at) const {
  SDL_Rect px = at.px;
  // Colour and alpha are painted into the texture.
  Color c = color;
  c.a *= at.fade * Steps(at.alpha);
  bool pressed = false;
  // Tested before the held bit, so a disabled button does not react to a press.
  if (at.button & 2) {  // disabled
    // Mixes a quarter of the colour with three quarters of a slightly darkened grey. In a colour
    // of luma 0.5, a channel of 1 becomes 0.25 + 0.32 = 0.57.
    float g = Luma(c) * 0.85f;
    c = {c.r * 0.25f + g * 0.75f, c.g * 0.25f + g * 0.75f, c.b * 0.25f + g * 0.75f, c.a};
  } else if (at.button & 4) {  // held
    pressed = true;
    c = {c.r * 0.78f, c.g * 0.78f, c.b * 0.78f, c.a};
  }
  // About one step out of 255: anything fainter would not show, so no texture is made for it.
  if (c.a <= 0.004f) {
    // An invisible tap area still answers a press with a faint flash.
    if (pressed) p.FillRect(px, {1, 1, 1, 0.08f * at.alpha});
    return;
  }
  const SpriteName shape = sprite.name;
  int part = CreaturePartOf(shape);
  if (part != kNotCreature) return PaintCreature(p, *this, px, Bytes(c), part);
  // -1 stands for no radius of its own and is passed on to the shape painter as it is.
  int corner = radius > 0 ? p.Px(radius, at.scale) : -1;
  // A plain rectangle needs no texture, which also keeps every size of it out of the cache.
  if (shape == SpriteName::None && corner <= 0) {
    p.FillRect(px, c);
    return;
  }
  if (shape == SpriteName::Heart || shape == SpriteName::Coin || shape == SpriteName::Cursor ||
      shape == SpriteName::Note || shape == SpriteName::NoteCrossed || shape == SpriteName::Gear ||
      shape == SpriteName::Gem) {
    // Round things stay round in any box.
    int s = std::min(px.w, px.h);
    px = {px.x + (px.w - s) / 2, px.y + (px.h - s) / 2, s, s};
  }
  p.Copy(p.sprites.Shape(shape, sprite.variant, px.w, px.h, corner, Bytes(c)), px);
  if (shape == SpriteName::Cover) {
    // On a cover of 210 x 140 the icon is 40 wide and starts 17 below the top, so it sits in the
    // upper half.
    int s = std::min(px.h * 2 / 7, px.w / 3);
    SDL_Rect icon{px.x + (px.w - s) / 2, px.y + px.h / 2 - s - s / 3, s, s};
    p.Copy(p.sprites.CoverIcon(sprite.variant, s, Bytes({1, 1, 1, std::min(1.0f, c.a * 1.1f) * 0.9f})), icon);
  }
}

// ---- Text labels

TextStyle TextLook::Style() const {
  const auto a = static_cast<TextAlign>(align);
  // Gives the 0, 1, 2 that the text cache expects; whatever is neither left nor centre counts as
  // right.
  return {size, color, a == TextAlign::Left ? 0 : (a == TextAlign::Center ? 1 : 2), bold};
}

void TextLook::Paint(UiPainter& p, const NodeLook& at, DrawnLabel* drawn) const {
  p.DrawLabel(text, Style(), at.px, at.scale, at.fade, at.alpha, 0, drawn);
}

// ---- Input fields

void InputLook::Paint(UiPainter& p, const NodeLook& at) const {
  const SDL_Rect px = at.px;
  TextStyle style = at.has_text ? at.text.Style() : TextStyle{};
  style.top = multi_line;
  int pad = p.Px(18, at.scale);
  std::string shown = text;
  if (content == static_cast<int>(InputContent::Password)) {
    shown.clear();
    // One dot for each code point, not each byte, so an accented letter shows as one. Only the
    // dots are passed on to DrawLabel.
    for (size_t i = utf8::CountCodePoints(text); i > 0; --i) shown += texts::PasswordDot();
  }
  int end = px.x + pad;
  // The hint's right edge is ignored, so the caret stays where typing will begin and not behind
  // the hint.
  if (shown.empty() && !placeholder.empty()) {
    TextStyle hint = style;
    hint.color.a *= 0.45f;
    p.DrawLabel(placeholder, hint, px, at.scale, at.fade, at.alpha, pad);
  } else {
    end = p.DrawLabel(shown, style, px, at.scale, at.fade, at.alpha, pad);
  }
  if (!focused) return;
  Color ink = style.color;
  ink.a *= at.alpha * at.fade;
  int line = std::max(2, p.Px(3, at.scale));
  // The line marking the focus starts half a padding in and is one padding narrower than the
  // field, which centres it.
  p.FillRect({px.x + pad / 2, px.y + px.h - line - 2, px.w - pad, line}, {ink.r, ink.g, ink.b, ink.a * 0.5f});
  if (caret) {
    int h = p.Px(style.size * 1.1f, at.scale);
    // With no text there is no edge to follow, and DrawLabel would report the left side even for a
    // centred field.
    if (shown.empty()) end = style.align == 1 ? px.x + px.w / 2 : px.x + pad;
    p.FillRect({end + 1, style.top ? px.y + pad : px.y + (px.h - h) / 2, line, h}, ink);
  }
}

// ---- Dropdowns

void DropdownLook::Paint(UiPainter& p, const NodeLook& at) const {
  const SDL_Rect px = at.px;
  // A node with an image has had its background painted by NodeLook::Paint already, so this panel
  // is only for those without.
  if (!at.has_image)
    p.Copy(p.sprites.Shape(SpriteName::None, 0, px.w, px.h, px.h / 5,
                           Bytes({0.96f, 0.95f, 0.92f, at.fade * Steps(at.alpha)})),
           px);
  TextStyle style = at.has_text ? at.text.Style() : TextStyle{};
  int pad = p.Px(20, at.scale);
  // The arrow gets a square at the right end, and the caption is fitted to what remains: in a 200
  // x 40 box the caption has 160 and the arrow the last 40.
  int arrow = px.h;
  SDL_Rect caption{px.x, px.y, px.w - arrow, px.h};
  // A value outside the options, such as -1, leaves the caption blank and draws just the arrow.
  if (value >= 0 && value < static_cast<int>(options.size()))
    p.DrawLabel(options[static_cast<size_t>(value)], style, caption, at.scale, at.fade, at.alpha, pad);
  TextStyle mark = style;
  mark.align = 1;
  mark.size *= 0.7f;
  p.DrawLabel(texts::DropdownArrow(), mark, {px.x + px.w - arrow, px.y, arrow, px.h}, at.scale, at.fade, at.alpha, 0);
}

void DropdownLook::PaintList(UiPainter& p, const NodeLook& at) const {
  // Unfaded, whatever it opened from.
  const float fade = 1;
  TextStyle style = at.has_text ? at.text.Style() : TextStyle{};
  // The rows are light, so the text is dark here whatever colour the closed control uses.
  style.color = {0.1f, 0.1f, 0.14f, 1};
  int pad = p.Px(20, at.scale);
  for (int i = 0; i < static_cast<int>(options.size()); ++i) {
    // Rows are laid out from `box` in reference units and then converted, so their shared edges
    // round to the same pixel.
    SDL_Rect row = p.vp.Px(DropdownOptionRect(box, i));
    p.FillRect(row, i == value ? Color{0.85f, 0.9f, 1.0f, fade} : Color{0.98f, 0.97f, 0.95f, fade});
    p.FillRect({row.x, row.y + row.h - 1, row.w, 1}, {0, 0, 0, 0.15f * fade});
    p.DrawLabel(options[static_cast<size_t>(i)], style, row, at.scale, fade, 1, pad);
  }
}

// ---- A node

void NodeLook::Paint(UiPainter& p, DrawnLabel* label) const {
  // The image comes first, as the background of the rest. Inputs and dropdowns take their style
  // from the node's text, so that text is not drawn a second time. `label` is filled in only for a
  // plain text node, and an open dropdown's list needs its own call to PaintList.
  if (has_image) image.Paint(p, *this);
  if (has_input)
    input.Paint(p, *this);
  else if (has_dropdown)
    dropdown.Paint(p, *this);
  else if (has_text)
    text.Paint(p, *this, label);
}

}  // namespace clicker
