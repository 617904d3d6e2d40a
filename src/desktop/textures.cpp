/*
 * Keeps two caches of SDL textures, sprites and rendered text, each looked up by a key built from
 * the values its drawing is given. A sprite that misses is either painted at once or, while
 * deferring, queued: Paint hands the queue to workers as one batch, and Collect takes their pixels
 * back and makes textures on the calling thread. The workers and Collect share only the batch,
 * under its lock; the maps, the queue and the renderer stay with the calling thread. Text never
 * leaves that thread, but can be rendered ahead through a list of asked texts. Both caches count
 * pictures in EndFrame and drop entries by the picture they were last used in.
 */
#include "desktop/textures.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace clicker {

namespace {
constexpr uint64_t kKeepFrames = 240;  // about four seconds of drawn frames

enum Kind { kShape, kCreature, kIcon };
// Red goes in the top byte and alpha in the lowest, so {255, 128, 0, 255} gives 0xFF8000FF.
// Prepare unpacks the tint in this same order and takes 0xFFFFFFFF, opaque white, as no tint.
uint32_t Pack(SDL_Color c) { return uint32_t{c.r} << 24 | uint32_t{c.g} << 16 | uint32_t{c.b} << 8 | c.a; }

// The format the renderer copies fastest: its first own texture format.
Uint32 NativeFormat(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  // FourCC formats (mostly YUV) are passed over because their channels cannot be described by bit
  // masks. If the query fails or no format has alpha, ARGB8888 is used.
  if (SDL_GetRendererInfo(renderer, &info) == 0)
    for (Uint32 i = 0; i < info.num_texture_formats; ++i)
      if (SDL_ISPIXELFORMAT_ALPHA(info.texture_formats[i]) && !SDL_ISPIXELFORMAT_FOURCC(info.texture_formats[i]))
        return info.texture_formats[i];
  return SDL_PIXELFORMAT_ARGB8888;
}

SDL_Texture* Upload(SDL_Renderer* renderer, Uint32 format, int w, int h, const void* rgba) {
  SDL_Texture* tex = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!tex) return nullptr;
  // Rows are w * 4 bytes on both sides, so the source must have no padding at its row ends. A
  // 16-bit format also works: it fills only the first half of each row, and the pitch skips the
  // rest.
  std::vector<uint8_t> native(static_cast<size_t>(w) * h * 4);
  SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, rgba, w * 4, format, native.data(), w * 4);
  SDL_UpdateTexture(tex, nullptr, native.data(), w * 4);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
  return tex;
}
}  // namespace

SpriteCache::SpriteCache(SDL_Renderer* renderer) : renderer_(renderer), format_(NativeFormat(renderer)) {
  // Workers write the renderer's format themselves: four 8-bit channels.
  int bpp = 0;
  Uint32 masks[4] = {};
  if (SDL_PixelFormatEnumToMasks(format_, &bpp, &masks[0], &masks[1], &masks[2], &masks[3]) && bpp == 32) {
    // A mask of 0x00FF0000 gives a shift of 16. A missing channel gets -1, as counting the
    // trailing zeros of 0 is undefined.
    for (int i = 0; i < 4; ++i) shift_[i] = masks[i] ? __builtin_ctz(masks[i]) : -1;
    // Each channel must be exactly eight bits wide, because Prepare shifts whole bytes into place.
    // ARGB2101010 fails here: its red mask is 0x3FF00000, not 0xFF << 20.
    for (int i = 0; i < 4; ++i)
      if (shift_[i] < 0 || masks[i] != 0xFFu << shift_[i]) format_ = 0;
  } else {
    format_ = 0;
  }
  if (format_ == 0) {
    format_ = SDL_PIXELFORMAT_ARGB8888;
    // These must match ARGB8888, since the loop above may have left the shifts of the rejected
    // format.
    shift_[0] = 16, shift_[1] = 8, shift_[2] = 0, shift_[3] = 24;
  }
}
// The format is taken without the checks SpriteCache makes, because Upload leaves the conversion
// to SDL and shifts no channels itself.
TextCache::TextCache(SDL_Renderer* renderer) : renderer_(renderer), format_(NativeFormat(renderer)) {}

size_t SpriteCache::KeyHash::operator()(const Key& k) const {
  size_t h = 1469598103934665603ull;
  // An FNV-1a style hash, taking a whole int per step instead of a byte. It covers the same fields
  // that equality compares, so a field added to Key belongs here too.
  for (int v : {k.kind, k.a, k.b, k.w, k.h, k.r, static_cast<int>(k.tint)})
    h = (h ^ static_cast<size_t>(static_cast<unsigned>(v))) * 1099511628211ull;
  return h;
}

SpriteCache::~SpriteCache() {
  if (batch_) {
    std::lock_guard hold(batch_->lock);
    // Set under the lock, so that a worker cannot test the old value and then go to sleep after
    // the notification. A painting already under way is still finished, then discarded with the
    // batch.
    batch_->next = batch_->keys.size();  // what has not started never will
    batch_->changed.notify_all();
  }
  // The lock is released by now, and has to be: a worker needs it to hand in its last painting
  // before it can end.
  Join();
  // The renderer must still exist at this point, since destroying it frees its textures as well.
  for (auto& [key, e] : entries_) SDL_DestroyTexture(e.painted.texture);
}

const PaintedTexture* SpriteCache::Find(const Key& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  // Every lookup counts as a use, so a sprite that is asked for in each picture is never old
  // enough to be dropped.
  it->second.last_used = frame_;
  return &it->second.painted;
}

const PaintedTexture* SpriteCache::Get(const Key& key) {
  if (const PaintedTexture* t = Find(key)) return t;
  if (deferring_) {
    // The key stays in asked_ until its painting is stored, so asking again while it is queued or
    // with a worker adds nothing.
    if (asked_.insert(key).second) queue_.push_back(key);
    return nullptr;
  }
  return Store(Prepare(key));
}

// Of the cache itself this reads only shift_, which is fixed after construction. That is why
// workers may run it without holding the lock.
SpriteCache::Finished SpriteCache::Prepare(const Key& key) const {
  art::Pixmap pixmap;
  switch (key.kind) {
    case kShape:
      pixmap = art::PaintShape(static_cast<SpriteName>(key.a), key.b, key.w, key.h, static_cast<float>(key.r));
      break;
    case kCreature:
      // Undoes the packing in Creature: b = 6 means layer 1, no squash, blink.
      pixmap = art::PaintCreature(key.a, static_cast<art::CreatureLayer>(key.b / 4),
                                  {.squash = (key.b & 1) != 0, .blink = (key.b & 2) != 0}, key.w);
      break;
    default: pixmap = art::PaintCoverIcon(key.a, key.w); break;
  }
  Finished out;
  out.key = key;
  out.width = pixmap.width;
  out.height = pixmap.height;
  const uint32_t tint[4] = {key.tint >> 24, key.tint >> 16 & 0xFF, key.tint >> 8 & 0xFF, key.tint & 0xFF};
  const bool tinted = key.tint != 0xFFFFFFFFu;
  out.pixels.resize(static_cast<size_t>(pixmap.width) * pixmap.height);
  // The longest run of fully opaque rows (panels and buttons: all but the
  // rounded top and bottom).
  for (int y = 0, run = 0; y <= pixmap.height; ++y) {
    // The loop runs one row past the end, and that extra row is never opaque, which closes a run
    // reaching the last row. With rows 2 to 7 opaque, row 8 finds run = 6 and records [2, 8).
    bool opaque = y < pixmap.height;
    for (int x = 0; y < pixmap.height && x < pixmap.width; ++x) {
      const size_t i = static_cast<size_t>(y) * pixmap.width + x;
      uint32_t c[4] = {pixmap.rgba[i * 4], pixmap.rgba[i * 4 + 1], pixmap.rgba[i * 4 + 2], pixmap.rgba[i * 4 + 3]};
      // Alpha is multiplied along with the colours, so under a translucent tint no pixel reaches
      // 255 and its row is not counted as opaque. A channel of 200 with a tint of 128 becomes 100.
      if (tinted)
        for (int k = 0; k < 4; ++k) c[k] = c[k] * tint[k] / 255;
      opaque = opaque && c[3] == 255;
      out.pixels[i] = c[0] << shift_[0] | c[1] << shift_[1] | c[2] << shift_[2] | c[3] << shift_[3];
    }
    if (opaque) {
      ++run;
    } else {
      if (run > out.opaque_to - out.opaque_from) out.opaque_from = y - run, out.opaque_to = y;
      run = 0;
    }
  }
  return out;
}

const PaintedTexture* SpriteCache::Store(Finished f) {
  if (const PaintedTexture* t = Find(f.key)) return t;  // painted here while a worker had it too
  SDL_Texture* tex = SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_STATIC, f.width, f.height);
  // A failure is not remembered, so the next request for this key paints it again.
  if (!tex) return nullptr;
  SDL_UpdateTexture(tex, nullptr, f.pixels.data(), f.width * 4);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
  PaintedTexture painted{tex, f.width, f.height, f.opaque_from, f.opaque_to};
  // The returned pointer stays good while other sprites are added, because unordered_map does not
  // move its elements when it grows. Only erasing the entry ends it.
  auto& entry = entries_[f.key] = Entry{painted, frame_};
  return &entry.painted;
}

size_t SpriteCache::PaintingBytes(const Key& key) {
  // The painter's float canvas and its bytes, then the finished pixels; a
  // shape's canvas is a band of 32 rows.
  const size_t w = static_cast<size_t>(std::max(key.w, 1));
  // A 100 x 200 shape counts as 160000 + 51200 = 211200 bytes.
  if (key.kind == kShape) return w * static_cast<size_t>(std::max(key.h, 1)) * 8 + w * 32 * 16;
  // Creatures and icons are square and their keys carry a height of 0, so the width stands for
  // both sides. A 256 pixel one counts as 1.5 MiB.
  return w * w * 24;
}

void SpriteCache::Work(Batch& batch) const {
  // What is painting and what waits to become a texture stays within the
  // batch's budget, so painting in parallel needs little more memory than
  // painting in turn: large sprites go about one at a time.
  std::unique_lock hold(batch.lock);
  for (;;) {
    // With nothing held, the next painting may start whatever its size, so the batch cannot stall.
    // Under a budget of 4 MiB two 1.5 MiB creatures run together, while a third waits, as it would
    // bring the total to 4.5 MiB.
    batch.changed.wait(hold, [&] {
      if (batch.next >= batch.keys.size()) return true;
      const size_t held = batch.painting_bytes + batch.waiting_bytes;
      return held == 0 || held + PaintingBytes(batch.keys[batch.next]) <= batch.budget;
    });
    if (batch.next >= batch.keys.size()) return;
    const Key key = batch.keys[batch.next++];
    const size_t cost = PaintingBytes(key);
    batch.painting_bytes += cost;
    // Painting happens outside the lock; holding it would make the workers take turns.
    hold.unlock();
    Finished f = Prepare(key);
    hold.lock();
    batch.painting_bytes -= cost;
    // The estimate is replaced by the real size of the pixels, which counts against the budget
    // until Collect takes them.
    batch.waiting_bytes += f.pixels.size() * sizeof(uint32_t);
    batch.finished.push_back(std::move(f));
    // Raised under the same lock as the push, so once done equals the number of keys, no result is
    // still on its way.
    ++batch.done;
    batch.changed.notify_all();
  }
}

void SpriteCache::Paint() {
  // While a batch runs, new requests stay in the queue; Collect starts them after it has closed
  // the batch.
  if (batch_ || queue_.empty()) return;
  // A couple are not worth the threads.
  constexpr size_t kWorthThreads = 3;
  if (queue_.size() < kWorthThreads || most_workers_ == 0) {
    for (const Key& key : queue_) {
      // Taken out before storing, so a sprite whose texture could not be made can be asked for
      // again.
      asked_.erase(key);
      Store(Prepare(key));
    }
    queue_.clear();
    return;
  }
  batch_ = std::make_unique<Batch>();
  // The swap leaves an empty queue for later requests, while asked_ still knows the keys now in
  // the batch.
  batch_->keys.swap(queue_);
  constexpr size_t kLeastBudget = 4 << 20;
  batch_->budget = kLeastBudget;
  // The budget is at least as large as the costliest painting. One 600 pixel creature counts as
  // 8640000 bytes and raises it above the 4 MiB floor.
  for (const Key& key : batch_->keys) batch_->budget = std::max(batch_->budget, PaintingBytes(key));
  // hardware_concurrency may return 0 when it does not know, hence the floor of 1. With a limit of
  // 4, eight cores and three sprites, three threads start.
  const size_t n =
      std::min({most_workers_, std::max<size_t>(std::thread::hardware_concurrency(), 1), batch_->keys.size()});
  // The threads hold a plain pointer to the batch, so they must be joined before it is reset.
  for (size_t i = 0; i < n; ++i) workers_.emplace_back([this, b = batch_.get()] { Work(*b); });
}

bool SpriteCache::Collect(bool wait, int64_t budget_us) {
  const uint64_t start = SDL_GetPerformanceCounter();
  const double ticks_per_us = static_cast<double>(SDL_GetPerformanceFrequency()) / 1e6;
  auto over = [&] {
    return !wait && budget_us >= 0 &&
           static_cast<double>(SDL_GetPerformanceCounter() - start) >= static_cast<double>(budget_us) * ticks_per_us;
  };
  for (;;) {
    if (!batch_) {
      if (queue_.empty()) return true;
      Paint();
      if (!wait) return false;
    }
    std::vector<Finished> got;
    bool all = false;
    {
      std::unique_lock hold(batch_->lock);
      if (wait)
        batch_->changed.wait(hold, [b = batch_.get()] { return !b->finished.empty() || b->done == b->keys.size(); });
      got.swap(batch_->finished);
      // Taking the results frees their share of the budget. The notification after the lock is
      // what wakes workers that were waiting for that room.
      batch_->waiting_bytes = 0;
      // Read under the same lock as the swap: if it is true, the last results are already in got.
      all = batch_->done == batch_->keys.size();
    }
    batch_->changed.notify_all();
    // One at a time, so a painting's pixels go as soon as its texture is made.
    size_t made = 0;
    // The clock is checked before each texture, so the budget can be overrun by one texture, and a
    // budget of 0 makes none.
    for (; made < got.size() && !over(); ++made) {
      asked_.erase(got[made].key);
      Store(std::move(got[made]));
      got[made].pixels = {};
    }
    if (made < got.size()) {  // the rest next time
      std::lock_guard hold(batch_->lock);
      // Sizes are added up before the move below empties the vectors. Counting them again holds
      // the workers back while these pixels wait.
      for (size_t i = made; i < got.size(); ++i) batch_->waiting_bytes += got[i].pixels.size() * sizeof(uint32_t);
      batch_->finished.insert(batch_->finished.end(), std::make_move_iterator(got.begin() + static_cast<long>(made)),
                              std::make_move_iterator(got.end()));
      return false;
    }
    if (all) {
      // All paintings are in, but a worker may still be leaving Work and using the lock, so the
      // threads end before the batch goes.
      Join();
      batch_.reset();
    } else if (!wait) {
      return false;
    }
  }
}

// The caller must not hold the batch's lock, or a worker waiting for it would never end.
void SpriteCache::Join() {
  for (std::thread& t : workers_) t.join();
  workers_.clear();
}

const PaintedTexture* SpriteCache::Shape(SpriteName shape, int variant, int width, int height, int radius,
                                         SDL_Color tint) {
  // Sizes are raised to at least 1, so an empty box still gives a texture SDL can create.
  return Get({kShape, static_cast<int>(shape), variant, std::max(width, 1), std::max(height, 1), radius, Pack(tint)});
}

const PaintedTexture* SpriteCache::Creature(int avatar, art::CreatureLayer layer, art::CreatureFrame frame, int size,
                                            SDL_Color tint) {
  // Two low bits hold the look and the layer sits above them, which gives every combination its
  // own key.
  int look = (frame.squash ? 1 : 0) | (frame.blink ? 2 : 0);
  return Get({kCreature, avatar, static_cast<int>(layer) * 4 + look, std::max(size, 1), 0, 0, Pack(tint)});
}

const PaintedTexture* SpriteCache::CoverIcon(int variant, int size, SDL_Color tint) {
  return Get({kIcon, variant, 0, std::max(size, 1), 0, 0, Pack(tint)});
}

void SpriteCache::EndFrame(bool whole) {
  ++frame_;
  // After a whole picture that left 100 entries, partial ones start to sweep only once there are
  // more than 264.
  if (!whole && entries_.size() <= 2 * kept_ + 64) return;
  std::erase_if(entries_, [this](auto& kv) {
    // frame_ moves on with partial pictures too. An entry last used in frame 10 is kept through
    // frame 250 and can go from 251 on.
    if (frame_ - kv.second.last_used <= kKeepFrames) return false;
    SDL_DestroyTexture(kv.second.painted.texture);
    return true;
  });
  if (whole) kept_ = entries_.size();
}

// ---------------------------------------------------------------- text

TextCache::~TextCache() {
  for (auto& [key, e] : entries_) SDL_DestroyTexture(e.rendered.texture);
  // Fonts have to be closed before TTF_Quit, so this cache must be gone by then.
  for (Face& f : faces_)
    if (f.font) TTF_CloseFont(f.font);
}

bool TextCache::LoadFonts(const std::string& regular, const std::string& bold, std::string& error) {
  paths_[0] = regular;
  paths_[1] = bold;
  // Opens both faces now, so that a missing file is reported here and not by a label that fails to
  // appear. The 32 is only a first size, as Font changes it on demand.
  for (bool b : {false, true})
    if (!Font(32, b)) {
      error = TTF_GetError();
      return false;
    }
  return true;
}

// The pointer is shared by all sizes of a style: a later call with another size also changes the
// font that an earlier call returned.
TTF_Font* TextCache::Font(int px, bool bold) {
  // One face per style, set to each size as it is asked for: a face of its
  // own per size cost about 100 KB each, and the texts are cached anyway.
  Face& face = faces_[bold ? 1 : 0];
  if (!face.font) {
    face.font = TTF_OpenFont(paths_[bold ? 1 : 0].c_str(), px);
    face.px = px;
    return face.font;
  }
  if (face.px != px) {
    if (TTF_SetFontSize(face.font, px) != 0) return nullptr;
    // Noted only after the size was really set, so a failed change is tried again next time.
    face.px = px;
  }
  return face.font;
}

std::string TextCache::KeyOf(const std::string& text, int px, bool bold, int max_width, int max_height, int align,
                             SDL_Color colour) {
  std::string key = text;
  // Ends the text before the digits begin. Without it "Lv 1" at 16 px and "Lv 11" at 6 px would
  // both start with "Lv 116".
  key.push_back('\0');
  key += std::to_string(px);
  key.push_back(bold ? 'b' : 'r');
  key += std::to_string(max_width);
  key.push_back('x');
  key += std::to_string(max_height);
  key.push_back(static_cast<char>('0' + align));
  key += std::to_string(Pack(colour));
  return key;
}

void TextCache::Ask(const std::string& text, int px, bool bold, int max_width, int max_height, int align,
                    SDL_Color colour) {
  // The same limits as in Get, so nothing is queued that Get would turn down.
  if (text.empty() || px < 4) return;
  std::string key = KeyOf(text, px, bold, max_width, max_height, align, colour);
  if (entries_.count(key) || !asked_keys_.insert(std::move(key)).second) return;
  asked_.push_back({text, px, max_width, max_height, align, bold, colour});
}

bool TextCache::RenderAsked(int64_t budget_us) {
  const uint64_t start = SDL_GetPerformanceCounter();
  const double per_us = static_cast<double>(SDL_GetPerformanceFrequency()) / 1e6;
  size_t done = 0;
  while (done < asked_.size() &&
         (budget_us < 0 || static_cast<double>(SDL_GetPerformanceCounter() - start) < budget_us * per_us)) {
    const Asked& a = asked_[done++];
    // Called only to fill the cache. A text that fails to render leaves the list as well and is
    // not retried from here.
    Get(a.text, a.px, a.bold, a.max_width, a.max_height, a.align, a.colour);
  }
  // Erased in one go after the loop, which keeps the reference to the current text valid and
  // avoids shifting the list for each one.
  asked_.erase(asked_.begin(), asked_.begin() + static_cast<long>(done));
  if (asked_.empty()) asked_keys_.clear();
  return asked_.empty();
}

const TextCache::Rendered* TextCache::Get(const std::string& text, int px, bool bold, int max_width, int max_height,
                                          int align, SDL_Color colour) {
  if (text.empty() || px < 4) return nullptr;
  std::string key = KeyOf(text, px, bold, max_width, max_height, align, colour);
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    it->second.last_used = frame_;
    return &it->second.rendered;
  }
  SDL_Surface* surface = nullptr;
  int drawn_px = px;
  const bool breaks = text.find('\n') != std::string::npos;
  const Uint32 wrap = static_cast<Uint32>(std::max(max_width, 1));
  // Shrink step by step until the text fits its box, on one line or wrapped.
  for (int size = px; !surface; size = std::max(6, size * 9 / 10)) {
    TTF_Font* font = Font(size, bold);
    if (!font) return nullptr;
    // From 20 px the steps are 18, 16, 14, 12, 10, 9, 8, 7 and 6, where shrinking stops. A text
    // asked for at 4 or 5 px has its only try at that size.
    bool last = size <= 6;
    int w = 0, h = 0;
    TTF_SizeUTF8(font, text.c_str(), &w, &h);
    drawn_px = size;
    // A max_width of 0 or less means no limit on the width.
    if (!breaks && (max_width <= 0 || w <= max_width)) {
      surface = TTF_RenderUTF8_Blended(font, text.c_str(), colour);
      break;
    }
    // A line break in the text always takes the wrapped path. Other text needs room for two lines:
    // with a line skip of 24, a box 40 high does not have it.
    bool room_for_lines = breaks || max_height >= 2 * TTF_FontLineSkip(font);
    if (room_for_lines) {
      TTF_SetFontWrappedAlign(font, align == 0 ? TTF_WRAPPED_ALIGN_LEFT
                                               : (align == 1 ? TTF_WRAPPED_ALIGN_CENTER : TTF_WRAPPED_ALIGN_RIGHT));
      surface = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), colour, wrap);
      // Too tall, so the next smaller size is tried. At the last size the text is kept even if it
      // overflows.
      if (surface && surface->h > max_height && max_height > 0 && !last) {
        SDL_FreeSurface(surface);
        surface = nullptr;
      }
    } else if (last || w * 9 / 10 <= max_width) {
      // Close enough to work out the size directly instead of taking another step: 210 wide at 20
      // px in a box of 200 gives 19.
      int fitted = std::max(6, size * max_width / std::max(w, 1));
      drawn_px = fitted;
      surface = TTF_RenderUTF8_Blended(Font(fitted, bold) ? Font(fitted, bold) : font, text.c_str(), colour);
    }
    // Size stays at 6 from here on, so without this a rendering that keeps failing would loop for
    // ever.
    if (last && !surface) return nullptr;
  }
  if (!surface) return nullptr;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(surface);
  if (!rgba) return nullptr;
  if (colour.a != 255) {
    auto* p = static_cast<uint8_t*>(rgba->pixels);
    for (int i = 0; i < rgba->w * rgba->h; ++i) p[i * 4 + 3] = static_cast<uint8_t>(p[i * 4 + 3] * colour.a / 255);
  }
  // Upload expects rows without padding, so a surface with a longer pitch is refused and the
  // result is null.
  SDL_Texture* tex = rgba->pitch == rgba->w * 4 ? Upload(renderer_, format_, rgba->w, rgba->h, rgba->pixels) : nullptr;
  Rendered r{tex, rgba->w, rgba->h, drawn_px};
  SDL_FreeSurface(rgba);
  if (!tex) return nullptr;
  auto [pos, inserted] = entries_.emplace(std::move(key), Entry{r, frame_});
  return &pos->second.rendered;
}

void TextCache::EndFrame(bool whole) {
  ++frame_;
  // The same rule as in SpriteCache::EndFrame, with this cache's own frame count and kept_.
  if (!whole && entries_.size() <= 2 * kept_ + 64) return;
  std::erase_if(entries_, [this](auto& kv) {
    if (frame_ - kv.second.last_used <= kKeepFrames) return false;
    SDL_DestroyTexture(kv.second.rendered.texture);
    return true;
  });
  if (whole) kept_ = entries_.size();
}

}  // namespace clicker
