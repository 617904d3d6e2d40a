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

bool Empty(const SDL_Rect& r) { return r.w <= 0 || r.h <= 0; }
SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  SDL_Rect u;
  SDL_UnionRect(&a, &b, &u);
  return u;
}
SDL_Rect Intersection(const SDL_Rect& a, const SDL_Rect& b) {
  SDL_Rect i{};
  return SDL_IntersectRect(&a, &b, &i) ? i : SDL_Rect{};
}
bool Inside(const SDL_Rect& inner, const SDL_Rect& outer) {
  return Empty(inner) || (inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
                          inner.y + inner.h <= outer.y + outer.h);
}
bool SameRect(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
bool SameColor(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
// Room around a box for what may spill out of it (text shadows, lines
// taller than the box) before its painted bounds are known.
SDL_Rect Spill(const SDL_Rect& r) {
  const int m = r.h / 2 + 4;
  return {r.x - 4, r.y - m, r.w + 8, r.h + 2 * m};
}

constexpr float kBlinkSeconds = 0.15f;
float BlinkPeriod(int avatar) { return 2.6f + static_cast<float>(avatar % 5) * 0.45f; }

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
  // A short blink every few seconds, each creature on its own beat. With
  // frames, the blink is one of them: it comes and goes with a frame, so it
  // never takes a picture of its own.
  const float period = BlinkPeriod(avatar);
  const AnimatorController* c = n.animator->controller.get();
  if (c && c->frames > 1 && c->framesPerSecond > 0) {
    const auto tick = static_cast<int64_t>(std::floor(n.animator->time() * c->framesPerSecond));
    const int64_t every = std::max<int64_t>(2, std::lround(period * c->framesPerSecond));
    frame.blink = (tick + avatar * 3) % every == 0;
  } else {
    frame.blink = std::fmod(n.animator->time() + static_cast<float>(avatar) * 0.83f, period) < kBlinkSeconds;
  }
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

std::array<SDL_Rect, 4> Viewport::Bars() const {
  const SDL_Rect s = Screen();
  return {SDL_Rect{0, 0, width, s.y}, SDL_Rect{0, s.y + s.h, width, height - s.y - s.h}, SDL_Rect{0, s.y, s.x, s.h},
          SDL_Rect{s.x + s.w, s.y, width - s.x - s.w, s.h}};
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
  if (!asking_) SDL_RenderSetClipRect(r_, &clip_);
}

void Renderer::FillRect(SDL_Rect px, Color c) {
  bounds_ = Union(bounds_, Intersection(px, node_clip_));
  if (asking_) return;
  // An opaque fill is a plain fill: blending it would cost every pixel.
  SDL_SetRenderDrawBlendMode(r_, c.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(r_, Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a));
  SDL_RenderFillRect(r_, &px);
}

void Renderer::Copy(SDL_Texture* tex, SDL_Rect px, float alpha) {
  Uint8 a = Byte(alpha);
  if (!tex || a == 0) return;
  bounds_ = Union(bounds_, Intersection(px, node_clip_));
  SDL_SetTextureAlphaMod(tex, a);
  SDL_RenderCopy(r_, tex, nullptr, &px);
}

void Renderer::Copy(const PaintedTexture* painted, SDL_Rect px) {
  if (!painted || asking_) return;
  bounds_ = Union(bounds_, Intersection(px, node_clip_));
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

// As far as it once painted or may now.
bool Renderer::Reaches(const Look& look, const SDL_Rect& region) {
  const bool words = look.has_text || look.has_input || look.has_dropdown;
  const SDL_Rect reach = Union(look.painted, words ? Spill(look.px) : look.px);
  return SDL_HasIntersection(&reach, &region);
}

bool Renderer::Look::SameAs(const Look& o) const {
  if (visible != o.visible) return false;
  if (!visible) return true;
  if (!SameRect(px, o.px) || !SameRect(clip, o.clip) || alpha != o.alpha || fade != o.fade || button != o.button ||
      has_image != o.has_image || has_text != o.has_text || has_input != o.has_input || has_dropdown != o.has_dropdown)
    return false;
  if (has_image && (!SameColor(color, o.color) || !(sprite == o.sprite) || radius != o.radius || creature != o.creature))
    return false;
  if ((has_text || has_input || has_dropdown) &&
      (!SameColor(text_color, o.text_color) || font_size != o.font_size || align != o.align || bold != o.bold))
    return false;
  if (has_input && (input_text != o.input_text || placeholder != o.placeholder || focused != o.focused ||
                    caret != o.caret || content != o.content))
    return false;
  if (has_dropdown && (value != o.value || expanded != o.expanded || options != o.options)) return false;
  return !has_text || has_input || has_dropdown || text == o.text;
}

void Renderer::CapturePlace(const LayoutNode& n, Look& look) const {
  look.object = n.object;
  look.id = n.object->id();
  look.visible = false;
  if (!n.Visible()) return;
  look.px = vp_.Px(n.rect);
  if (look.px.w <= 0 || look.px.h <= 0) return;
  const SDL_Rect screen = vp_.Screen();
  look.clip = Intersection(vp_.Px(n.clip), screen);
  if (Empty(Intersection(look.px, look.clip))) return;
  look.visible = true;
}

void Renderer::Capture(const LayoutNode& n, float fade, const DrawState& state, Look& look) const {
  if (!look.visible) return;
  look.alpha = n.alpha;
  look.fade = fade;
  look.button = n.button ? static_cast<uint8_t>((n.button->interactable ? 1 : 2) | (state.held == n.button ? 4 : 0)) : 0;
  look.has_image = n.image != nullptr;
  if (n.image) {
    look.color = n.image->color;
    look.sprite = n.image->sprite;
    look.radius = n.image->cornerRadius;
    look.creature = 0;
    if (CreaturePartOf(n.image->sprite.name) != kNotCreature) {
      int avatar = 0;
      art::CreatureFrame frame = CreatureFrameOf(n, avatar);
      look.creature = static_cast<uint32_t>(avatar) << 2 | (frame.squash ? 1u : 0u) | (frame.blink ? 2u : 0u);
    }
  }
  look.has_text = n.text != nullptr;
  look.has_input = n.input != nullptr;
  look.has_dropdown = n.dropdown != nullptr;
  if (n.text) {
    look.text_color = n.text->color;
    look.font_size = n.text->fontSize;
    look.align = static_cast<int>(n.text->align);
    look.bold = n.text->bold;
    if (!n.input && !n.dropdown && look.text != n.text->text) look.text = n.text->text;
  }
  if (n.input) {
    const InputField& f = *n.input;
    if (look.input_text != f.text()) look.input_text = f.text();
    if (look.placeholder != f.placeholder) look.placeholder = f.placeholder;
    look.focused = f.focused;
    look.caret = f.focused && std::fmod(state.seconds, 1.0) < 0.55;
    look.content = static_cast<int>(f.content);
  }
  if (n.dropdown) {
    look.value = n.dropdown->value();
    look.expanded = n.dropdown->expanded;
    if (look.options != n.dropdown->options) look.options = n.dropdown->options;
  }
}

void Renderer::AddDirty(SDL_Rect r) {
  r = Intersection(r, {0, 0, vp_.width, vp_.height});
  if (Empty(r)) return;
  // Overlapping rectangles become one, so no pixel is painted twice.
  for (;;) {
    bool merged = false;
    for (size_t i = 0; i < dirty_.size(); ++i) {
      SDL_Rect grown{dirty_[i].x - 8, dirty_[i].y - 8, dirty_[i].w + 16, dirty_[i].h + 16};
      if (SDL_HasIntersection(&grown, &r)) {
        r = Union(r, dirty_[i]);
        dirty_.erase(dirty_.begin() + static_cast<long>(i));
        merged = true;
        break;
      }
    }
    if (!merged) break;
  }
  dirty_.push_back(r);
}

const std::vector<SDL_Rect>& Renderer::Draw(const Layout& layout, const Viewport& viewport, const DrawState& state,
                                             bool full) {
  const auto& nodes = layout.nodes();
  const bool new_view = viewport.width != vp_.width || viewport.height != vp_.height || viewport.scale != vp_.scale ||
                        viewport.ox != vp_.ox || viewport.oy != vp_.oy;
  if (new_view || !have_picture_) full = true;
  if (new_view) DropKept();
  vp_ = viewport;
  dirty_.clear();
  changed_.clear();

  // This layout's looks, each with the fade it takes from its parents. The
  // places are those of the last picture while the layout stands.
  const bool same_places = !full && &layout == last_layout_ && layout.builds() == last_builds_ &&
                           looks_.size() == nodes.size();
  last_moved_ = !same_places;
  last_layout_ = &layout;
  last_builds_ = layout.builds();
  fade_.assign(nodes.size(), 1.0f);
  next_looks_.resize(nodes.size());
  any_open_list_ = false;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const LayoutNode& n = nodes[i];
    float fade = n.parent >= 0 ? fade_[static_cast<size_t>(n.parent)] : 1.0f;
    if (n.button && !n.button->interactable) fade *= 0.6f;  // what sits on a disabled button fades with it
    fade_[i] = fade;
    Look& look = next_looks_[i];
    if (same_places) {
      const Look& was = looks_[i];
      look.object = was.object;
      look.id = was.id;
      look.visible = was.visible;
      look.px = was.px;
      look.clip = was.clip;
    } else {
      CapturePlace(n, look);
    }
    Capture(n, fade, state, look);
    if (look.visible && look.expanded) any_open_list_ = true;
  }

  if (!full) {
    // Each node against its look in the last picture: by place when the
    // list is the same, else by object.
    bool same_order = looks_.size() == next_looks_.size();
    for (size_t i = 0; same_order && i < looks_.size(); ++i)
      same_order = looks_[i].object == next_looks_[i].object && looks_[i].id == next_looks_[i].id;
    std::vector<bool> matched;
    if (!same_order) {
      by_id_.clear();
      for (size_t i = 0; i < looks_.size(); ++i) by_id_[looks_[i].id] = i;
      matched.assign(looks_.size(), false);
    }
    size_t last_old = 0;
    bool first = true;
    for (size_t i = 0; i < next_looks_.size() && !full; ++i) {
      Look& now = next_looks_[i];
      const Look* old = nullptr;
      if (same_order) {
        old = &looks_[i];
      } else if (auto it = by_id_.find(now.id); it != by_id_.end() && looks_[it->second].object == now.object) {
        // What stays must keep its order, or what lies over what changed.
        if (!first && it->second < last_old) full = true;
        first = false;
        last_old = it->second;
        old = &looks_[it->second];
        matched[it->second] = true;
      }
      if (old && now.SameAs(*old)) {
        now.painted = old->painted;
        continue;
      }
      Change change{i, old && old->visible ? old->painted : SDL_Rect{}, {}, old ? old->painted : SDL_Rect{}};
      // A picture paints inside its box, and in the same place when the box
      // stayed; only text may spill out of it.
      const bool words = now.has_text || now.has_input || now.has_dropdown;
      const bool stayed = old && old->visible && SameRect(old->px, now.px) && SameRect(old->clip, now.clip) &&
                          !Empty(old->painted);
      now.painted = {};
      if (now.visible && (words || !stayed)) change.now = Intersection(words ? Spill(now.px) : now.px, now.clip);
      if (now.visible || !Empty(change.was)) changes_.push_back(change);
    }
    for (size_t i = 0; i < matched.size(); ++i)
      if (!matched[i] && looks_[i].visible) AddDirty(looks_[i].painted);
  }
  looks_.swap(next_looks_);
  covered_.clear();

  // A change wholly under an opaque picture that stays (a locked level's
  // cover over its creature) shows nothing: it is left out. Judged on this
  // picture's looks, so a cover that leaves or fades lets it through.
  constexpr size_t kMostChangesJudged = 64;
  const bool judge = !full && changes_.size() <= kMostChangesJudged;
  for (const Change& c : changes_) {
    if (judge && looks_[c.index].visible) {
      const Look& look = looks_[c.index];
      const SDL_Rect reach = Union(Union(c.was, c.now), Intersection(look.px, look.clip));
      if (!Empty(Intersection(reach, {0, 0, vp_.width, vp_.height})) && CoveredUpTo(nodes, reach, state) > c.index) {
        looks_[c.index].painted = c.kept;
        continue;
      }
    }
    AddDirty(c.was);
    AddDirty(c.now);
    if (looks_[c.index].visible) changed_.push_back(c.index);
  }
  changes_.clear();

  // Repainting most of the window costs no less than painting it all.
  long area = 0;
  for (const SDL_Rect& r : dirty_) area += static_cast<long>(r.w) * r.h;
  if (area * 10 > static_cast<long>(vp_.width) * vp_.height * 6) full = true;

  if (full) {
    DropKeptGone();
    dirty_.assign(1, SDL_Rect{0, 0, vp_.width, vp_.height});
    if (!asking_) PaintAhead(nodes, state);
    Paint(nodes, nullptr, state, true);
  } else if (!dirty_.empty()) {
    std::vector<SDL_Rect> regions = dirty_;
    for (const SDL_Rect& region : regions) Paint(nodes, &region, state, false);
    // What a changed node painted beyond the room it was given: once more.
    std::vector<SDL_Rect> spilled;
    for (size_t i : changed_) {
      const SDL_Rect& painted = looks_[i].painted;
      bool covered = false;
      for (const SDL_Rect& r : dirty_) covered = covered || Inside(painted, r);
      if (!covered) spilled.push_back(painted);
    }
    for (const SDL_Rect& r : spilled) {
      AddDirty(r);
      if (!dirty_.empty()) Paint(nodes, &dirty_.back(), state, false);
    }
  }
  have_picture_ = true;
  if (!dirty_.empty() && !asking_) {
    sprites_.EndFrame(full);
    texts_.EndFrame(full);
  }
  SDL_RenderSetClipRect(r_, nullptr);
  clip_ = {};
  return dirty_;
}

void Renderer::PaintAhead(const std::vector<LayoutNode>& nodes, const DrawState& state) {
  asking_ = true;
  every_look_ = false;
  sprites_.Defer(true);
  Paint(nodes, nullptr, state, true);
  sprites_.Defer(false);
  asking_ = false;
  sprites_.Paint();
  // The texts are rendered between the finished sprites becoming textures,
  // so that few paintings wait at a time.
  constexpr int64_t kTextsAtATimeUs = 1'000;
  for (;;) {
    const bool painted = sprites_.Collect(false);
    if (!texts_.asked()) {
      if (!painted) sprites_.Collect(true);
      return;
    }
    texts_.RenderAsked(painted ? -1 : kTextsAtATimeUs);
  }
}

size_t Renderer::AskSprites(const Layout& layout, const Viewport& viewport, const DrawState& state,
                            bool every_look) {
  asking_ = true;
  every_look_ = every_look;
  sprites_.Defer(true);
  Draw(layout, viewport, state, true);
  sprites_.Defer(false);
  asking_ = false;
  // Nothing was painted: the next picture is a whole one, and no look is
  // known to wake for meanwhile.
  have_picture_ = false;
  looks_.clear();
  covered_.clear();
  return sprites_.queued();
}

void Renderer::Paint(const std::vector<LayoutNode>& nodes, const SDL_Rect* region, const DrawState& state,
                     bool backdrop_shortcut) {
  SDL_RenderSetClipRect(r_, nullptr);
  clip_ = {};
  const SDL_Rect screen = vp_.Screen();
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r_, 8, 6, 14, 255);
  // What lies wholly under an opaque picture that covers the region is
  // not painted at all.
  const size_t from = region ? CoveredUpTo(nodes, *region, state) : 0;
  const bool keepable = region && keeps_squares_ && !asking_ && !any_open_list_;
  if (region) {
    SetClip(*region);
    if (keepable) {
      // What the loop below paints in the region, in its order.
      drawn_.clear();
      for (size_t i = from; i < nodes.size(); ++i)
        if (looks_[i].visible && Reaches(looks_[i], *region)) drawn_.push_back(i);
      if (ShowKept(*region, from)) return;
    }
    if (from == 0) SDL_RenderFillRect(r_, region);
  } else {
    // A full-screen backdrop (the usual canvas) paints every pixel of the
    // screen anyway; then only the bars beside it need clearing. Objects that
    // draw nothing (those holding only services) may come before it.
    bool backdrop = false;
    size_t first = 0;
    while (first < nodes.size() && !nodes[first].image && !nodes[first].text && !nodes[first].input &&
           !nodes[first].dropdown)
      ++first;
    if (backdrop_shortcut && first < nodes.size() && nodes[first].image &&
        nodes[first].image->sprite.name == SpriteName::None && nodes[first].image->color.a >= 1 &&
        nodes[first].alpha >= 1) {
      SDL_Rect px = vp_.Px(nodes[first].rect), covered;
      backdrop = SDL_IntersectRect(&px, &screen, &covered) && covered.x == screen.x && covered.y == screen.y &&
                 covered.w == screen.w && covered.h == screen.h;
    }
    if (asking_) {
      // Nothing is painted while the sprites are only asked for.
    } else if (backdrop) {
      for (const SDL_Rect& bar : vp_.Bars())
        if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(r_, &bar);
    } else {
      SDL_RenderClear(r_);
    }
  }
  if (labels_ && !region) labels_->clear();
  std::vector<size_t> open_lists;
  for (size_t i = from; i < nodes.size(); ++i) {
    const LayoutNode& n = nodes[i];
    Look& look = looks_[i];
    if (!look.visible) continue;
    if (region && !Reaches(look, *region)) continue;
    const float fade = fade_[i];
    SDL_Rect px = look.px;
    node_clip_ = look.clip;
    bounds_ = {};
    SetClip(region ? Intersection(look.clip, *region) : look.clip);
    if (!Empty(clip_)) {
      if (n.image) DrawImage(n, px, fade, state);
      if (n.input)
        DrawInput(n, px, fade, state);
      else if (n.dropdown)
        DrawDropdown(n, px, fade);
      else if (n.text) {
        DrawnLabel drawn{&n};
        const bool record = labels_ && !region;
        DrawLabel(n.text->text, StyleOf(n, {}), px, n.scale, fade, n.alpha, 0, record ? &drawn : nullptr);
        if (record && drawn.px > 0) labels_->push_back(drawn);
      }
    }
    look.painted = bounds_;
    if (n.dropdown && n.dropdown->expanded) open_lists.push_back(i);
  }
  for (size_t i : open_lists) {
    node_clip_ = screen;
    bounds_ = looks_[i].painted;
    SetClip(region ? Intersection(screen, *region) : screen);
    if (!Empty(clip_)) DrawDropdownList(nodes[i], 1);
    looks_[i].painted = bounds_;
  }
  if (keepable) KeepSquare(*region, from);
}

Renderer::Renderer(SDL_Renderer* renderer, SpriteCache& sprites, TextCache& texts)
    : r_(renderer), sprites_(sprites), texts_(texts) {
  // Kept squares are copied back into the target's own pixels: only a
  // target that keeps them from one picture to the next, SDL's own.
  SDL_RendererInfo info{};
  keeps_squares_ = SDL_GetRendererInfo(r_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  SDL_Window* window = SDL_RenderGetWindow(r_);
  kept_format_ = window ? SDL_GetWindowPixelFormat(window) : SDL_PIXELFORMAT_RGB888;
  if (kept_format_ == SDL_PIXELFORMAT_UNKNOWN || SDL_BYTESPERPIXEL(kept_format_) != 4) keeps_squares_ = false;
}

Renderer::~Renderer() { DropKept(); }

void Renderer::DropKept() {
  for (Kept& k : kept_) SDL_DestroyTexture(k.pixels);
  kept_.clear();
  repainted_.clear();
}

// Squares of objects no longer shown (the scene before) go.
void Renderer::DropKeptGone() {
  if (kept_.empty()) return;
  std::vector<uint64_t> ids;
  ids.reserve(looks_.size());
  for (const Look& l : looks_)
    if (l.visible) ids.push_back(l.id);
  std::sort(ids.begin(), ids.end());
  std::erase_if(kept_, [&](const Kept& k) {
    const bool gone = std::any_of(k.looks.begin(), k.looks.end(),
                                  [&](const Look& l) { return !std::binary_search(ids.begin(), ids.end(), l.id); });
    if (gone) SDL_DestroyTexture(k.pixels);
    return gone;
  });
}

bool Renderer::ShowKept(const SDL_Rect& region, size_t from) {
  for (Kept& k : kept_) {
    if (!SameRect(k.region, region) || k.from != from || k.looks.size() != drawn_.size()) continue;
    bool same = true;
    for (size_t j = 0; same && j < drawn_.size(); ++j) {
      const Look& now = looks_[drawn_[j]];
      same = now.object == k.looks[j].object && now.id == k.looks[j].id && now.SameAs(k.looks[j]);
    }
    if (!same) continue;
    SDL_RenderCopy(r_, k.pixels, nullptr, &region);
    for (size_t j = 0; j < drawn_.size(); ++j) looks_[drawn_[j]].painted = k.looks[j].painted;
    k.used = ++kept_clock_;
    ++squares_shown_;
    return true;
  }
  return false;
}

// What a region's repaint paints, in short: two repaints alike have the
// same one (two that differ may too, rarely: the looks decide what is shown).
uint64_t Renderer::Fingerprint(const SDL_Rect& region, size_t from) const {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  auto rect = [&mix](const SDL_Rect& r) {
    mix(static_cast<uint32_t>(r.x) | static_cast<uint64_t>(static_cast<uint32_t>(r.y)) << 32);
    mix(static_cast<uint32_t>(r.w) | static_cast<uint64_t>(static_cast<uint32_t>(r.h)) << 32);
  };
  auto colour = [&mix](const Color& c) {
    mix(static_cast<uint64_t>(Byte(c.r)) | Byte(c.g) << 8 | Byte(c.b) << 16 | static_cast<uint64_t>(Byte(c.a)) << 24);
  };
  rect(region);
  mix(from);
  for (size_t i : drawn_) {
    const Look& l = looks_[i];
    mix(l.id);
    rect(l.px);
    rect(l.clip);
    mix(Byte(l.alpha) | Byte(l.fade) << 8 | static_cast<uint64_t>(l.button) << 16 | static_cast<uint64_t>(l.creature) << 24);
    colour(l.color);
    mix(static_cast<uint64_t>(l.sprite.name) << 32 | static_cast<uint32_t>(l.sprite.variant));
    colour(l.text_color);
    mix(std::hash<std::string>{}(l.text) ^ std::hash<std::string>{}(l.input_text) << 1);
    mix(static_cast<uint64_t>(l.caret) | static_cast<uint64_t>(l.focused) << 1 | static_cast<uint64_t>(l.value) << 2);
  }
  return h;
}

void Renderer::KeepSquare(const SDL_Rect& region, size_t from) {
  // Most repaints never come back (a count going up): a square is kept the
  // second time it is painted alike.
  constexpr size_t kRepaintsWatched = 32;
  const uint64_t print = Fingerprint(region, from);
  if (std::find(repainted_.begin(), repainted_.end(), print) == repainted_.end()) {
    repainted_.push_back(print);
    if (repainted_.size() > kRepaintsWatched) repainted_.erase(repainted_.begin());
    return;
  }
  // Kept squares hold at most half as many pixels as the window; one may
  // take a sixteenth of it.
  auto bytes_of = [](const SDL_Rect& r) { return static_cast<size_t>(r.w) * r.h * 4; };
  const size_t bytes = bytes_of(region);
  const size_t budget = static_cast<size_t>(vp_.width) * vp_.height * 2;
  if (bytes * 8 > budget) return;
  size_t held = 0;
  for (const Kept& k : kept_) held += bytes_of(k.region);
  while (!kept_.empty() && held + bytes > budget) {
    auto oldest = std::min_element(kept_.begin(), kept_.end(), [](const Kept& a, const Kept& b) { return a.used < b.used; });
    SDL_DestroyTexture(oldest->pixels);
    held -= bytes_of(oldest->region);
    kept_.erase(oldest);
  }
  SDL_Texture* tex = SDL_CreateTexture(r_, kept_format_, SDL_TEXTUREACCESS_STATIC, region.w, region.h);
  if (!tex) return;
  kept_pixels_.resize(static_cast<size_t>(region.w) * region.h);
  if (SDL_RenderReadPixels(r_, &region, kept_format_, kept_pixels_.data(), region.w * 4) != 0 ||
      SDL_UpdateTexture(tex, nullptr, kept_pixels_.data(), region.w * 4) != 0) {
    SDL_DestroyTexture(tex);
    return;
  }
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
  Kept k{region, from, {}, tex, ++kept_clock_};
  k.looks.reserve(drawn_.size());
  for (size_t i : drawn_) k.looks.push_back(looks_[i]);
  kept_.push_back(std::move(k));
}

size_t Renderer::CoveredUpTo(const std::vector<LayoutNode>& nodes, const SDL_Rect& region,
                             const DrawState& state) {
  // The same squares are asked about by the repaint, its regions and the
  // rest that follows it: once each per picture.
  for (const Covered& c : covered_)
    if (SameRect(c.region, region) && c.held == state.held) return c.up_to;
  const size_t up_to = FindCover(nodes, region, state);
  covered_.push_back({region, state.held, up_to});
  return up_to;
}

size_t Renderer::FindCover(const std::vector<LayoutNode>& nodes, const SDL_Rect& region, const DrawState& state) {
  for (size_t i = nodes.size(); i-- > 0;) {
    const LayoutNode& n = nodes[i];
    const Look& look = looks_[i];
    if (!look.visible || !n.image || !Inside(region, Intersection(look.px, look.clip))) continue;
    const Image& img = *n.image;
    if (img.color.a * fade_[i] * Steps(n.alpha) < 1 || (n.button && state.held == n.button)) continue;
    const SpriteName shape = img.sprite.name;
    if (shape == SpriteName::None && img.cornerRadius <= 0) return i;
    // A painted shape: its fully opaque rows, across its whole width. A
    // locked level's cover hides its creature, whose frames and blinks
    // would otherwise be painted under it.
    if (shape != SpriteName::Panel && shape != SpriteName::Frame && shape != SpriteName::Button &&
        shape != SpriteName::Pill && shape != SpriteName::Cover)
      continue;
    if (n.button && !n.button->interactable) continue;
    const int radius =
        img.cornerRadius > 0 ? static_cast<int>(std::lround(img.cornerRadius * n.scale * vp_.scale)) : -1;
    const PaintedTexture* t = sprites_.Shape(shape, img.sprite.variant, look.px.w, look.px.h, radius, Bytes(img.color));
    if (t && t->width == look.px.w && t->height == look.px.h && region.y >= look.px.y + t->opaque_from &&
        region.y + region.h <= look.px.y + t->opaque_to)
      return i;
  }
  return 0;
}

double Renderer::UntilNextLookChange(const Layout& layout, double time_scale) {
  // Changes close together are taken in one picture: the two layers of a
  // creature, started a frame apart, change a frame apart.
  constexpr double kTogether = 0.06;
  std::vector<double>& times = change_times_;
  times.clear();
  auto take = [&times](double t) {
    if (t >= 0) times.push_back(t);
  };
  const auto& nodes = layout.nodes();
  for (size_t i = 0; i < nodes.size() && i < looks_.size(); ++i) {
    const LayoutNode& n = nodes[i];
    if (!looks_[i].visible) continue;
    if (n.input && n.input->focused) take(0.05);  // the caret blinks on the real clock
    if (!n.animator || !n.image || CreaturePartOf(n.image->sprite.name) == kNotCreature) continue;
    const Animator& a = *n.animator;
    const double rate = a.speed * time_scale;
    if (rate <= 0 || !a.enabled() || !a.controller) continue;
    // A creature wholly under an opaque picture (a locked level's cover)
    // changes nothing that shows: no wake-up for it.
    if (looks_.size() == nodes.size() && fade_.size() == nodes.size() &&
        CoveredUpTo(nodes, Intersection(looks_[i].px, looks_[i].clip), DrawState{}) > i)
      continue;
    int avatar = 0;
    CreatureFrameOf(n, avatar);
    const double t = a.time();
    double change = 1e9;
    if (a.controller->frames > 1 && a.controller->framesPerSecond > 0) {
      // The next frame, which is also where a blink starts or ends.
      const double fps = a.controller->framesPerSecond;
      change = (std::floor(t * fps) + 1) / fps - t;
    } else {
      // The blink's edges, as CreatureFrameOf places them.
      const double period = BlinkPeriod(avatar);
      const double phase = std::fmod(t + avatar * 0.83, period);
      change = phase < kBlinkSeconds ? kBlinkSeconds - phase : period - phase;
    }
    take((std::max(change, 0.0) + 1e-3) / rate);
  }
  if (times.empty()) return -1;
  const double first = *std::min_element(times.begin(), times.end());
  double last = first;
  for (double t : times)
    if (t <= first + kTogether) last = std::max(last, t);
  return last;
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
  if (asking_ && every_look_) {
    // Every look it will take soon, not only this one: a frame or blink
    // painted when it first shows would cost that frame its time.
    for (int look = 0; look < 4; ++look) {
      const art::CreatureFrame each{.squash = (look & 1) != 0, .blink = (look & 2) != 0};
      if (which == kBoth || which == kBack) sprites_.Creature(avatar, art::CreatureLayer::Back, each, s, tint);
      if (which == kBoth || which == kFront) sprites_.Creature(avatar, art::CreatureLayer::Front, each, s, tint);
    }
    return;
  }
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
  if (asking_) {
    if (c.a <= 0) return px.x + pad;
    texts_.Ask(text, size, style.bold, room, px.h, style.align, Bytes(c));
    if (Luma(c) > 0.45f) texts_.Ask(text, size, style.bold, room, px.h, style.align, Bytes({0, 0, 0, c.a * 0.45f}));
    return px.x + pad;
  }
  const TextCache::Rendered* t = c.a > 0 ? texts_.Get(text, size, style.bold, room, px.h, style.align, Bytes(c)) : nullptr;
  if (!t) return px.x + pad;
  int w = t->width, h = t->height;
  if (w > room && room > 0) {  // wrapped lines wider than the box: scale to fit
    h = h * room / w;
    w = room;
  }
  int x = style.align == 0 ? px.x + pad : (style.align == 1 ? px.x + (px.w - w) / 2 : px.x + px.w - pad - w);
  int y = style.top ? px.y + std::min(pad, std::max(0, px.h - h)) : px.y + (px.h - h) / 2;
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
  style.top = f.multiLine;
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
    FillRect({end + 1, style.top ? px.y + pad : px.y + (px.h - h) / 2, line, h}, ink);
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
