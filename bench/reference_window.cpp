// The yardstick for bench/window_usage.sh: about the smallest honest SDL2
// program that looks like the game's screen. A portrait window (540x960,
// resizable) with twelve panels, each with a title and a number, drawn with
// SDL's software renderer only when something changed, and otherwise
// asleep in SDL_WaitEventTimeout. One panel's number goes up once a second
// (as the coin balance does), which repaints that panel alone.
//
//   reference_window [--seconds S] [--window WxH] [--first-frame FILE]
//
// It prints "first frame after N ms" (from the start of main) once the first
// picture is on the screen, and nothing else; --first-frame also writes the
// wall clock of that moment (us since 1970), as the game's flag does.
#include <SDL.h>
#include <SDL_ttf.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kPanels = 12;
constexpr int kColumns = 2;
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Panel {
  SDL_Rect box{};
  std::string title;
  long value = 0;
  SDL_Texture* title_tex = nullptr;
  SDL_Texture* value_tex = nullptr;
  SDL_Point title_size{}, value_size{};
};

SDL_Texture* Render(SDL_Renderer* r, TTF_Font* font, const std::string& text, SDL_Point& size) {
  if (!font) return nullptr;
  SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
  if (!s) return nullptr;
  SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
  size = {s->w, s->h};
  SDL_FreeSurface(s);
  return t;
}

class Screen {
 public:
  Screen(SDL_Window* window, SDL_Renderer* renderer) : window_(window), r_(renderer) {
    for (int i = 0; i < kPanels; ++i) panels_[i].title = "Level " + std::to_string(i + 1);
  }
  ~Screen() {
    Drop();
    if (font_) TTF_CloseFont(font_);
  }

  // Lays the panels out for the window's size; the fonts follow its height.
  void Fit() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r_, &w, &h);
    if (w == width_ && h == height_) return;
    width_ = w;
    height_ = h;
    Drop();
    if (font_) TTF_CloseFont(font_);
    font_ = TTF_OpenFont(kFont, std::max(8, h / 40));
    const int rows = kPanels / kColumns, gap = std::max(2, w / 60);
    const int pw = (w - gap * (kColumns + 1)) / kColumns, ph = (h - gap * (rows + 1)) / rows;
    for (int i = 0; i < kPanels; ++i) {
      Panel& p = panels_[i];
      p.box = {gap + (i % kColumns) * (pw + gap), gap + (i / kColumns) * (ph + gap), pw, ph};
      p.title_tex = Render(r_, font_, p.title, p.title_size);
      p.value_tex = Render(r_, font_, std::to_string(p.value), p.value_size);
    }
    whole_ = true;
  }

  void Bump(int index) {
    Panel& p = panels_[index];
    ++p.value;
    if (p.value_tex) SDL_DestroyTexture(p.value_tex);
    p.value_tex = Render(r_, font_, std::to_string(p.value), p.value_size);
    changed_[index] = true;
  }

  void Expose() { whole_ = true; }

  // Paints what changed and sends only that to the screen; false if nothing did.
  bool Draw() {
    SDL_Rect rects[kPanels + 1];
    int n = 0;
    if (whole_) {
      SDL_SetRenderDrawColor(r_, 8, 6, 14, 255);
      SDL_RenderClear(r_);
      for (int i = 0; i < kPanels; ++i) Paint(panels_[i]);
      rects[n++] = {0, 0, width_, height_};
    } else {
      for (int i = 0; i < kPanels; ++i)
        if (changed_[i]) {
          Paint(panels_[i]);
          rects[n++] = panels_[i].box;
        }
    }
    whole_ = false;
    std::memset(changed_, 0, sizeof changed_);
    if (n == 0) return false;
    SDL_RenderFlush(r_);
    SDL_UpdateWindowSurfaceRects(window_, rects, n);
    return true;
  }

 private:
  void Paint(const Panel& p) {
    SDL_SetRenderDrawColor(r_, 46, 52, 84, 255);
    SDL_RenderFillRect(r_, &p.box);
    SDL_Rect band{p.box.x, p.box.y, p.box.w, p.box.h / 4};
    SDL_SetRenderDrawColor(r_, 70, 170, 90, 255);
    SDL_RenderFillRect(r_, &band);
    if (p.title_tex) {
      SDL_Rect at{p.box.x + (p.box.w - p.title_size.x) / 2, band.y + (band.h - p.title_size.y) / 2, p.title_size.x,
                  p.title_size.y};
      SDL_RenderCopy(r_, p.title_tex, nullptr, &at);
    }
    if (p.value_tex) {
      SDL_Rect at{p.box.x + (p.box.w - p.value_size.x) / 2, p.box.y + p.box.h / 2, p.value_size.x, p.value_size.y};
      SDL_RenderCopy(r_, p.value_tex, nullptr, &at);
    }
  }
  void Drop() {
    for (Panel& p : panels_) {
      if (p.title_tex) SDL_DestroyTexture(p.title_tex);
      if (p.value_tex) SDL_DestroyTexture(p.value_tex);
      p.title_tex = p.value_tex = nullptr;
    }
  }

  SDL_Window* window_;
  SDL_Renderer* r_;
  TTF_Font* font_ = nullptr;
  Panel panels_[kPanels];
  bool changed_[kPanels] = {};
  bool whole_ = true;
  int width_ = 0, height_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  double seconds = 0;
  int w = 540, h = 960;
  const char* first_frame_file = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--first-frame") == 0) first_frame_file = argv[i + 1];
    if (std::strcmp(argv[i], "--window") == 0) std::sscanf(argv[i + 1], "%dx%d", &w, &h);
  }
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) {
    std::fprintf(stderr, "%s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("reference", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_RESIZABLE);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  if (!renderer) {
    std::fprintf(stderr, "%s\n", SDL_GetError());
    return 1;
  }
  {
    Screen screen(window, renderer);
    bool first = true, running = true;
    Uint64 next_tick = SDL_GetTicks64() + 1000;
    const Uint64 end = seconds > 0 ? SDL_GetTicks64() + static_cast<Uint64>(seconds * 1000) : 0;
    while (running) {
      screen.Fit();
      if (screen.Draw() && first) {
        first = false;
        const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
        std::printf("first frame after %.1f ms\n", ms.count());
        std::fflush(stdout);
        if (first_frame_file)
          if (FILE* out = std::fopen(first_frame_file, "w")) {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::system_clock::now().time_since_epoch());
            std::fprintf(out, "%lld\n", static_cast<long long>(us.count()));
            std::fclose(out);
          }
      }
      const Uint64 now = SDL_GetTicks64();
      if (end && now >= end) break;
      Uint64 wake = next_tick;
      if (end && end < wake) wake = end;
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, static_cast<int>(wake > now ? wake - now : 0))) {
        do {
          if (e.type == SDL_QUIT) running = false;
          if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) screen.Expose();
        } while (SDL_PollEvent(&e));
      }
      if (SDL_GetTicks64() >= next_tick) {
        screen.Bump(0);
        next_tick += 1000;
      }
    }
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  TTF_Quit();
  SDL_Quit();
  return 0;
}
