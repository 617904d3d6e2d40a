#pragma once
// Texture caches of the window: painted sprites and rendered text. Entries
// not drawn for a while are dropped, so labels that keep changing (the coin
// balance) do not pile up. A picture painted in part does not draw what
// stayed, so only a whole one ages entries, unless the cache has doubled
// since.
//
// Textures come at the exact size they are drawn at, in the renderer's own
// pixel format, with their colour painted in: SDL's software renderer then
// copies them with its fast blend path instead of scaling and modulating
// every pixel (a frame went from about 18 ms to under 2 ms that way).
//
// Painting is pure CPU work: many sprites at once (a first picture, a new
// window size) are painted on a few worker threads, and only turned into
// textures on the thread that draws.
#include <SDL.h>
#include <SDL_ttf.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "desktop/art.h"

namespace clicker {

// A painted texture and the rows of it that are fully opaque (those can be
// copied without blending).
struct PaintedTexture {
  SDL_Texture* texture = nullptr;
  int width = 0, height = 0;
  int opaque_from = 0, opaque_to = 0;  // rows [from, to)
};

class SpriteCache {
 public:
  explicit SpriteCache(SDL_Renderer* renderer);
  ~SpriteCache();
  SpriteCache(const SpriteCache&) = delete;
  SpriteCache& operator=(const SpriteCache&) = delete;

  // Sizes in pixels; `tint` multiplies the painted colours and alpha.
  // Null when the texture cannot be made. Valid until EndFrame.
  const PaintedTexture* Shape(SpriteName shape, int variant, int width, int height, int radius, SDL_Color tint);
  const PaintedTexture* Creature(int avatar, art::CreatureLayer layer, art::CreatureFrame frame, int size,
                                 SDL_Color tint);
  const PaintedTexture* CoverIcon(int variant, int size, SDL_Color tint);
  // After a picture: `whole` when every visible texture was drawn in it.
  void EndFrame(bool whole = true);
  size_t size() const { return entries_.size(); }

  // While deferring, a sprite not painted at its size yet comes back null
  // and is queued instead; Paint starts the queued ones on worker threads
  // (one batch at a time: a later one starts once the running one is done;
  // a couple only are painted at once on this thread).
  void Defer(bool on) { deferring_ = on; }
  size_t queued() const { return queue_.size(); }
  void Paint();
  // Turns the finished paintings into textures: with `wait`, until every
  // one is done, else for about `budget_us` at most (negative: no limit).
  // True when nothing is queued or painting any more, the workers joined.
  bool Collect(bool wait, int64_t budget_us = -1);
  bool painting() const { return batch_ != nullptr || !queue_.empty(); }
  // At most this many painting threads; 0 paints on the calling thread.
  void SetWorkers(size_t n) { most_workers_ = n; }

 private:
  struct Key {
    int kind, a, b, w, h, r;
    uint32_t tint;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  struct Entry {
    PaintedTexture painted;
    uint64_t last_used;
  };
  // A painting ready for a texture: tinted, in the renderer's format.
  struct Finished {
    Key key{};
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    int opaque_from = 0, opaque_to = 0;
  };
  struct Batch {
    std::vector<Key> keys;
    size_t budget = 0;                                                 // bytes painting and waiting at once
    size_t next = 0, done = 0, painting_bytes = 0, waiting_bytes = 0;  // under `lock`
    std::vector<Finished> finished;
    std::mutex lock;
    std::condition_variable changed;
  };
  const PaintedTexture* Find(const Key& key);
  const PaintedTexture* Get(const Key& key);
  Finished Prepare(const Key& key) const;  // any thread
  static size_t PaintingBytes(const Key& key);
  const PaintedTexture* Store(Finished finished);
  void Work(Batch& batch) const;
  void Join();

  SDL_Renderer* renderer_;
  Uint32 format_;
  int shift_[4] = {16, 8, 0, 24};  // of red, green, blue, alpha in format_
  std::unordered_map<Key, Entry, KeyHash> entries_;
  uint64_t frame_ = 0;
  size_t kept_ = 0;  // entries after the last whole picture
  bool deferring_ = false;
  // A few cores: painting scales well, and the machine has other work.
  size_t most_workers_ = 4;
  std::vector<Key> queue_;
  std::unordered_set<Key, KeyHash> asked_;  // queued or painting
  std::unique_ptr<Batch> batch_;
  std::vector<std::thread> workers_;
};

class TextCache {
 public:
  explicit TextCache(SDL_Renderer* renderer);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // False (with the reason) when a font file cannot be read.
  bool LoadFonts(const std::string& regular, const std::string& bold, std::string& error);

  struct Rendered {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    int px = 0;  // the size it was drawn at: below the one asked for when it had to shrink
  };
  // Text in `colour` (alpha too) at `px` pixels inside a box of max_width x
  // max_height: too wide, it wraps onto more lines where the box is tall
  // enough, else it shrinks. `align`: 0 left, 1 centre, 2 right (of wrapped
  // lines). Null for empty text or no font.
  const Rendered* Get(const std::string& text, int px, bool bold, int max_width, int max_height, int align,
                      SDL_Color colour);
  // A text a picture to come will draw, rendered ahead by RenderAsked
  // unless it is rendered already.
  void Ask(const std::string& text, int px, bool bold, int max_width, int max_height, int align, SDL_Color colour);
  // Renders asked texts for about `budget_us` (all of them when negative);
  // true when none is left.
  bool RenderAsked(int64_t budget_us);
  bool asked() const { return !asked_.empty(); }
  void EndFrame(bool whole = true);
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    Rendered rendered;
    uint64_t last_used;
  };
  struct Asked {
    std::string text;
    int px, max_width, max_height, align;
    bool bold;
    SDL_Color colour;
  };
  static std::string KeyOf(const std::string& text, int px, bool bold, int max_width, int max_height, int align,
                           SDL_Color colour);
  TTF_Font* Font(int px, bool bold);

  SDL_Renderer* renderer_;
  Uint32 format_;
  std::string paths_[2];
  struct Face {
    TTF_Font* font = nullptr;
    int px = 0;  // the size it is set to
  };
  Face faces_[2];  // regular, bold
  std::unordered_map<std::string, Entry> entries_;
  uint64_t frame_ = 0;
  size_t kept_ = 0;
  std::vector<Asked> asked_;
  std::unordered_set<std::string> asked_keys_;
};

}  // namespace clicker
