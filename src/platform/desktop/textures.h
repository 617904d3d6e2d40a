#pragma once
// Texture caches of the window: painted sprites and rendered text. Entries
// not drawn for a while are dropped, so labels that keep changing (the coin
// balance) do not pile up.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "platform/desktop/art.h"

namespace clicker {

class SpriteCache {
 public:
  explicit SpriteCache(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~SpriteCache();
  SpriteCache(const SpriteCache&) = delete;
  SpriteCache& operator=(const SpriteCache&) = delete;

  // Sizes in pixels; they are rounded up a little so that an animated size
  // does not paint a new texture every frame.
  SDL_Texture* Shape(art::Shape shape, int variant, int width, int height, int radius);
  SDL_Texture* Creature(int avatar, art::CreatureLayer layer, art::CreatureFrame frame, int size);
  SDL_Texture* CoverIcon(int variant, int size);
  void EndFrame();
  size_t size() const { return entries_.size(); }

 private:
  struct Key {
    int kind, a, b, w, h, r;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  struct Entry {
    SDL_Texture* texture;
    uint64_t last_used;
  };
  SDL_Texture* Find(const Key& key);
  SDL_Texture* Store(const Key& key, const art::Pixmap& pixmap);

  SDL_Renderer* renderer_;
  std::unordered_map<Key, Entry, KeyHash> entries_;
  uint64_t frame_ = 0;
};

class TextCache {
 public:
  explicit TextCache(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // False (with the reason) when a font file cannot be read.
  bool LoadFonts(const std::string& regular, const std::string& bold, std::string& error);

  struct Rendered {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
  };
  // White text at `px` pixels, shrunk to fit `max_width` when it is wider.
  // Lines broken by '\n' wrap at max_width. Null for empty text or no font.
  const Rendered* Get(const std::string& text, int px, bool bold, int max_width);
  void EndFrame();
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    Rendered rendered;
    uint64_t last_used;
  };
  TTF_Font* Font(int px, bool bold);

  SDL_Renderer* renderer_;
  std::string paths_[2];
  std::map<std::pair<int, bool>, std::pair<TTF_Font*, uint64_t>> fonts_;
  std::unordered_map<std::string, Entry> entries_;
  uint64_t frame_ = 0;
};

}  // namespace clicker
