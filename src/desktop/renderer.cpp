#include "desktop/renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/animation.h"
#include "engine/ui/button.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "text/texts.h"

namespace clicker {

using namespace ui_paint;

namespace {
bool Inside(const SDL_Rect& inner, const SDL_Rect& outer) {
  return Empty(inner) || (inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
                          inner.y + inner.h <= outer.y + outer.h);
}
// Room around a box for what may spill out of it (text shadows, lines
// taller than the box) before its painted bounds are known.
SDL_Rect Spill(const SDL_Rect& r) {
  const int m = r.h / 2 + 4;
  return {r.x - 4, r.y - m, r.w + 8, r.h + 2 * m};
}

constexpr float kBlinkSeconds = 0.15f;
float BlinkPeriod(int avatar) { return 2.6f + static_cast<float>(avatar % 5) * 0.45f; }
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

void Renderer::SetClip(const SDL_Rect& clip) {
  if (clip.x == clip_.x && clip.y == clip_.y && clip.w == clip_.w && clip.h == clip_.h) return;
  clip_ = clip;
  if (!painter_.asking) SDL_RenderSetClipRect(r_, &clip_);
}

// As far as it once painted or may now.
bool Renderer::Reaches(const Look& look, const SDL_Rect& region) {
  const SDL_Rect reach = Union(look.painted, look.words() ? Spill(look.px) : look.px);
  return SDL_HasIntersection(&reach, &region);
}

void Renderer::CapturePlace(const LayoutNode& n, Look& look) const {
  look.object = n.object;
  look.id = n.object->id();
  look.visible = false;
  if (!n.Visible()) return;
  look.px = painter_.vp.Px(n.rect);
  if (look.px.w <= 0 || look.px.h <= 0) return;
  const SDL_Rect screen = painter_.vp.Screen();
  look.clip = Intersection(painter_.vp.Px(n.clip), screen);
  if (Empty(Intersection(look.px, look.clip))) return;
  look.visible = true;
}

void Renderer::AddDirty(SDL_Rect r) {
  r = Intersection(r, {0, 0, painter_.vp.width, painter_.vp.height});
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
  const auto& vp = painter_.vp;
  const bool new_view = viewport.width != vp.width || viewport.height != vp.height || viewport.scale != vp.scale ||
                        viewport.ox != vp.ox || viewport.oy != vp.oy;
  if (new_view || !have_picture_) full = true;
  if (new_view) DropKept();
  painter_.vp = viewport;
  dirty_.clear();
  changed_.clear();
  TakeLooks(layout, state, full);
  if (!full) full = FindChanges();
  looks_.swap(next_looks_);
  covered_.clear();
  LeaveOutCovered(nodes, state, full);

  // Repainting most of the window costs no less than painting it all.
  long area = 0;
  for (const SDL_Rect& r : dirty_) area += static_cast<long>(r.w) * r.h;
  if (area * 10 > static_cast<long>(vp.width) * vp.height * 6) full = true;

  Repaint(nodes, state, full);
  have_picture_ = true;
  if (!dirty_.empty() && !painter_.asking) {
    sprites_.EndFrame(full);
    texts_.EndFrame(full);
  }
  SDL_RenderSetClipRect(r_, nullptr);
  clip_ = {};
  return dirty_;
}

void Renderer::TakeLooks(const Layout& layout, const DrawState& state, bool full) {
  const auto& nodes = layout.nodes();
  // This layout's looks, each with the fade it takes from its parents. The
  // places are those of the last picture while the layout stands.
  const bool same_places =
      !full && &layout == last_layout_ && layout.builds() == last_builds_ && looks_.size() == nodes.size();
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
    look.Take(n, fade, state);
    if (look.visible && look.dropdown.expanded) any_open_list_ = true;
  }
}

bool Renderer::FindChanges() {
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
  bool full = false;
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
    const bool words = now.words();
    const bool stayed =
        old && old->visible && SameRect(old->px, now.px) && SameRect(old->clip, now.clip) && !Empty(old->painted);
    now.painted = {};
    if (now.visible && (words || !stayed)) change.now = Intersection(words ? Spill(now.px) : now.px, now.clip);
    if (now.visible || !Empty(change.was)) changes_.push_back(change);
  }
  for (size_t i = 0; i < matched.size(); ++i)
    if (!matched[i] && looks_[i].visible) AddDirty(looks_[i].painted);
  return full;
}

void Renderer::LeaveOutCovered(const std::vector<LayoutNode>& nodes, const DrawState& state, bool full) {
  // A change wholly under an opaque picture that stays (a locked level's
  // cover over its creature) shows nothing: it is left out. Judged on this
  // picture's looks, so a cover that leaves or fades lets it through.
  constexpr size_t kMostChangesJudged = 64;
  const bool judge = !full && changes_.size() <= kMostChangesJudged;
  for (const Change& c : changes_) {
    if (judge && looks_[c.index].visible) {
      const Look& look = looks_[c.index];
      const SDL_Rect reach = Union(Union(c.was, c.now), Intersection(look.px, look.clip));
      if (!Empty(Intersection(reach, {0, 0, painter_.vp.width, painter_.vp.height})) &&
          CoveredUpTo(nodes, reach, state) > c.index) {
        looks_[c.index].painted = c.kept;
        continue;
      }
    }
    AddDirty(c.was);
    AddDirty(c.now);
    if (looks_[c.index].visible) changed_.push_back(c.index);
  }
  changes_.clear();
}

void Renderer::Repaint(const std::vector<LayoutNode>& nodes, const DrawState& state, bool full) {
  if (full) {
    DropKeptGone();
    dirty_.assign(1, SDL_Rect{0, 0, painter_.vp.width, painter_.vp.height});
    if (!painter_.asking) PaintAhead(nodes, state);
    Paint(nodes, nullptr, state, true);
    return;
  }
  if (dirty_.empty()) return;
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

void Renderer::PaintAhead(const std::vector<LayoutNode>& nodes, const DrawState& state) {
  painter_.asking = true;
  painter_.every_look = false;
  sprites_.Defer(true);
  Paint(nodes, nullptr, state, true);
  sprites_.Defer(false);
  painter_.asking = false;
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

size_t Renderer::AskSprites(const Layout& layout, const Viewport& viewport, const DrawState& state, bool every_look) {
  painter_.asking = true;
  painter_.every_look = every_look;
  sprites_.Defer(true);
  Draw(layout, viewport, state, true);
  sprites_.Defer(false);
  painter_.asking = false;
  // Nothing was painted: the next picture is a whole one, and no look is
  // known to wake for meanwhile.
  have_picture_ = false;
  looks_.clear();
  covered_.clear();
  return sprites_.queued();
}

void Renderer::ClearWhole(const std::vector<LayoutNode>& nodes, bool backdrop_shortcut) {
  const SDL_Rect screen = painter_.vp.Screen();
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
    SDL_Rect px = painter_.vp.Px(nodes[first].rect), covered;
    backdrop = SDL_IntersectRect(&px, &screen, &covered) && covered.x == screen.x && covered.y == screen.y &&
               covered.w == screen.w && covered.h == screen.h;
  }
  if (painter_.asking) {
    // Nothing is painted while the sprites are only asked for.
  } else if (backdrop) {
    for (const SDL_Rect& bar : painter_.vp.Bars())
      if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(r_, &bar);
  } else {
    SDL_RenderClear(r_);
  }
}

void Renderer::PaintNodes(const std::vector<LayoutNode>& nodes, const SDL_Rect* region, size_t from) {
  const SDL_Rect screen = painter_.vp.Screen();
  if (labels_ && !region) labels_->clear();
  std::vector<size_t> open_lists;
  for (size_t i = from; i < nodes.size(); ++i) {
    const LayoutNode& n = nodes[i];
    Look& look = looks_[i];
    if (!look.visible) continue;
    if (region && !Reaches(look, *region)) continue;
    painter_.node_clip = look.clip;
    painter_.bounds = {};
    SetClip(region ? Intersection(look.clip, *region) : look.clip);
    if (!Empty(clip_)) {
      DrawnLabel drawn{&n};
      const bool record = labels_ && !region;
      look.Paint(painter_, record ? &drawn : nullptr);
      if (record && drawn.px > 0) labels_->push_back(drawn);
    }
    look.painted = painter_.bounds;
    if (n.dropdown && n.dropdown->expanded) open_lists.push_back(i);
  }
  for (size_t i : open_lists) {
    painter_.node_clip = screen;
    painter_.bounds = looks_[i].painted;
    SetClip(region ? Intersection(screen, *region) : screen);
    if (!Empty(clip_)) looks_[i].dropdown.PaintList(painter_, looks_[i]);
    looks_[i].painted = painter_.bounds;
  }
}

void Renderer::Paint(const std::vector<LayoutNode>& nodes, const SDL_Rect* region, const DrawState& state,
                     bool backdrop_shortcut) {
  SDL_RenderSetClipRect(r_, nullptr);
  clip_ = {};
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r_, 8, 6, 14, 255);
  // What lies wholly under an opaque picture that covers the region is
  // not painted at all.
  const size_t from = region ? CoveredUpTo(nodes, *region, state) : 0;
  const bool keepable = region && keeps_squares_ && !painter_.asking && !any_open_list_;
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
    ClearWhole(nodes, backdrop_shortcut);
  }
  PaintNodes(nodes, region, from);
  if (keepable) KeepSquare(*region, from);
}

Renderer::Renderer(SDL_Renderer* renderer, SpriteCache& sprites, TextCache& texts)
    : r_(renderer), sprites_(sprites), texts_(texts), painter_(renderer, sprites, texts) {
  // Kept squares are copied back into the target's own pixels: only a
  // target that keeps them from one picture to the next, SDL's own.
  SDL_RendererInfo info{};
  keeps_squares_ = SDL_GetRendererInfo(r_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  SDL_Window* window = SDL_RenderGetWindow(r_);
  kept_format_ = window ? SDL_GetWindowPixelFormat(window) : static_cast<Uint32>(SDL_PIXELFORMAT_RGB888);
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
    mix(Byte(l.alpha) | Byte(l.fade) << 8 | static_cast<uint64_t>(l.button) << 16 |
        static_cast<uint64_t>(l.image.creature) << 24);
    colour(l.image.color);
    mix(static_cast<uint64_t>(l.image.sprite.name) << 32 | static_cast<uint32_t>(l.image.sprite.variant));
    colour(l.text.color);
    mix(std::hash<std::string>{}(l.text.text) ^ std::hash<std::string>{}(l.input.text) << 1);
    mix(static_cast<uint64_t>(l.input.caret) | static_cast<uint64_t>(l.input.focused) << 1 |
        static_cast<uint64_t>(l.dropdown.value) << 2);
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
  const size_t budget = static_cast<size_t>(painter_.vp.width) * painter_.vp.height * 2;
  if (bytes * 8 > budget) return;
  size_t held = 0;
  for (const Kept& k : kept_) held += bytes_of(k.region);
  while (!kept_.empty() && held + bytes > budget) {
    auto oldest =
        std::min_element(kept_.begin(), kept_.end(), [](const Kept& a, const Kept& b) { return a.used < b.used; });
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

size_t Renderer::CoveredUpTo(const std::vector<LayoutNode>& nodes, const SDL_Rect& region, const DrawState& state) {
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
        img.cornerRadius > 0 ? static_cast<int>(std::lround(img.cornerRadius * n.scale * painter_.vp.scale)) : -1;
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

}  // namespace clicker
