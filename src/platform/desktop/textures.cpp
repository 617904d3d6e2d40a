/*
 * Keeps SDL textures of painted sprites and rendered text so that one made for a frame is reused
 * in later ones. A hit stamps the entry with the current frame number; a miss paints or renders,
 * uploads and stores. EndFrame advances that number and destroys what has gone unused for too
 * long, so it has to run once a frame, after drawing. The caches own the textures and fonts,
 * callers only borrow pointers, and both caches must be destroyed before the renderer and SDL_ttf
 * are shut down.
 */
#include "platform/desktop/textures.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace clicker {

namespace {
constexpr uint64_t kKeepFrames = 240;  // about four seconds at 60 frames a second
constexpr size_t kMaxFonts = 24;

// Rounds a size up to a step that grows with it (at most about 6% larger).
int Bucket(int v) {
  if (v <= 32) return std::max(v, 1);
  int step = v <= 128 ? 4 : (v <= 512 ? 16 : 32);
  // Integer division rounds up to the next multiple: 200 has step 16, and (200 + 15) / 16 * 16
  // gives 208.
  return (v + step - 1) / step * step;
}
enum Kind { kShape, kCreature, kIcon };
}  // namespace

size_t SpriteCache::KeyHash::operator()(const Key& k) const {
  size_t h = 1469598103934665603ull;
  // Multiplying after each xor makes the order count, so swapping width and height normally
  // changes the hash.
  for (int v : {k.kind, k.a, k.b, k.w, k.h, k.r}) h = (h ^ static_cast<size_t>(v)) * 1099511628211ull;
  return h;
}

SpriteCache::~SpriteCache() {
  for (auto& [key, e] : entries_) SDL_DestroyTexture(e.texture);
}

SDL_Texture* SpriteCache::Find(const Key& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  it->second.last_used = frame_;
  return it->second.texture;
}

SDL_Texture* SpriteCache::Store(const Key& key, const art::Pixmap& pixmap) {
  SDL_Texture* tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, pixmap.width,
                                       pixmap.height);
  if (!tex) return nullptr;
  SDL_UpdateTexture(tex, nullptr, pixmap.rgba.data(), pixmap.width * 4);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
  // Relies on Find having just missed: overwriting a live entry would leak its texture.
  entries_[key] = Entry{tex, frame_};
  return tex;
}

SDL_Texture* SpriteCache::Shape(art::Shape shape, int variant, int width, int height, int radius) {
  Key key{kShape, static_cast<int>(shape), variant, Bucket(width), Bucket(height), radius};
  if (SDL_Texture* t = Find(key)) return t;
  // Paints at the rounded size from the key, not the size asked for, so every request sharing the
  // key fits the same picture.
  return Store(key, art::PaintShape(shape, variant, key.w, key.h, static_cast<float>(radius)));
}

SDL_Texture* SpriteCache::Creature(int avatar, art::CreatureLayer layer, art::CreatureFrame frame, int size) {
  // Two bits for the pose; the layer is multiplied by 4 to leave room for them. Layer 2 with only
  // blink set gives 2 * 4 + 2 = 10.
  int look = (frame.squash ? 1 : 0) | (frame.blink ? 2 : 0);
  Key key{kCreature, avatar, static_cast<int>(layer) * 4 + look, Bucket(size), 0, 0};
  if (SDL_Texture* t = Find(key)) return t;
  return Store(key, art::PaintCreature(avatar, layer, frame, key.w));
}

SDL_Texture* SpriteCache::CoverIcon(int variant, int size) {
  Key key{kIcon, variant, 0, Bucket(size), 0, 0};
  if (SDL_Texture* t = Find(key)) return t;
  return Store(key, art::PaintCoverIcon(variant, key.w));
}

void SpriteCache::EndFrame() {
  ++frame_;
  std::erase_if(entries_, [this](auto& kv) {
    // Last used in frame 10, an entry survives until frame_ reaches 251.
    if (frame_ - kv.second.last_used <= kKeepFrames) return false;
    SDL_DestroyTexture(kv.second.texture);
    return true;
  });
}

// ---------------------------------------------------------------- text

TextCache::~TextCache() {
  for (auto& [key, e] : entries_) SDL_DestroyTexture(e.rendered.texture);
  for (auto& [key, f] : fonts_) TTF_CloseFont(f.first);
}

bool TextCache::LoadFonts(const std::string& regular, const std::string& bold, std::string& error) {
  paths_[0] = regular;
  paths_[1] = bold;
  // Opening both weights now reports a bad path at startup instead of as missing text later.
  for (bool b : {false, true})
    if (!Font(32, b)) {
      error = TTF_GetError();
      return false;
    }
  return true;
}

TTF_Font* TextCache::Font(int px, bool bold) {
  auto it = fonts_.find({px, bold});
  if (it != fonts_.end()) {
    it->second.second = frame_;
    return it->second.first;
  }
  // Closes at most one font per call. If all were used this frame none is closed and the map grows
  // past kMaxFonts.
  if (fonts_.size() >= kMaxFonts) {
    auto oldest = std::min_element(fonts_.begin(), fonts_.end(),
                                   [](auto& a, auto& b) { return a.second.second < b.second.second; });
    // Never one in use this frame. Textures made with it stay valid.
    if (oldest->second.second < frame_) {
      TTF_CloseFont(oldest->second.first);
      fonts_.erase(oldest);
    }
  }
  TTF_Font* font = TTF_OpenFont(paths_[bold ? 1 : 0].c_str(), px);
  if (font) fonts_[{px, bold}] = {font, frame_};
  return font;
}

const TextCache::Rendered* TextCache::Get(const std::string& text, int px, bool bold, int max_width) {
  if (text.empty() || px < 4) return nullptr;
  std::string key = text;
  // The separators keep different requests apart: "ab" at 24 px, bold, width 100 becomes "ab", a
  // zero byte, then "24b100".
  key.push_back('\0');
  key += std::to_string(px);
  key.push_back(bold ? 'b' : 'r');
  key += std::to_string(max_width);
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    it->second.last_used = frame_;
    return &it->second.rendered;
  }
  TTF_Font* font = Font(px, bold);
  if (!font) return nullptr;
  const SDL_Color white{255, 255, 255, 255};
  SDL_Surface* surface = nullptr;
  if (text.find('\n') != std::string::npos) {
    surface = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white, static_cast<Uint32>(std::max(max_width, 1)));
  } else {
    int w = 0, h = 0;
    TTF_SizeUTF8(font, text.c_str(), &w, &h);
    if (max_width > 0 && w > max_width) {
      // Text 320 wide at 32 px with room for 200 is reopened at 32 * 200 / 320 = 20 px. Asking for
      // the small font cannot close the first one, which was stamped this frame.
      int fitted = std::max(6, px * max_width / w);
      if (TTF_Font* small = Font(fitted, bold)) font = small;
    }
    surface = TTF_RenderUTF8_Blended(font, text.c_str(), white);
  }
  if (!surface) return nullptr;
  SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer_, surface);
  Rendered r{tex, surface->w, surface->h};
  SDL_FreeSurface(surface);
  if (!tex) return nullptr;
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  auto [pos, inserted] = entries_.emplace(std::move(key), Entry{r, frame_});
  // Points into a map node, which rehashing does not move; it holds until EndFrame drops the
  // entry.
  return &pos->second.rendered;
}

void TextCache::EndFrame() {
  ++frame_;
  std::erase_if(entries_, [this](auto& kv) {
    if (frame_ - kv.second.last_used <= kKeepFrames) return false;
    SDL_DestroyTexture(kv.second.rendered.texture);
    return true;
  });
}

}  // namespace clicker
