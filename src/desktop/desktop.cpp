#include "desktop/desktop.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "base/log.h"
#include "desktop/art.h"
#include "desktop/audio.h"
#include "desktop/png.h"
#include "desktop/renderer.h"
#include "desktop/textures.h"
#include "desktop/window_buffer.h"
#include "desktop/window_picture.h"
#include "engine/engine.h"
#include "engine/http.h"
#include "engine/object_path.h"
#include "engine/ui/animation.h"
#include "engine/ui/back_action.h"
#include "engine/ui/button.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/pointer_input.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/text.h"
#include "text/texts.h"

namespace clicker {

namespace {
constexpr int64_t kScriptFrameUs = 16'667;
constexpr int kFramesPerInput = 10;

}  // namespace

struct Desktop::Impl {
  Engine& engine;
  DesktopOptions options;
  SDL_Window* window = nullptr;
  SDL_Renderer* sdl = nullptr;
  std::unique_ptr<SpriteCache> sprites;
  std::unique_ptr<TextCache> texts;
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<AudioOut> audio;
  Layout layout;
  PointerInput input;
  Viewport vp;
  float points_to_px = 1;  // output pixels per window point (high-DPI screens)
  bool layout_fresh = false;
  bool dirty = true;         // the next picture is painted whole
  bool present_all = false;  // the window lost its pixels on the screen (exposed)
  bool picture_changed = false;
  // SDL's software renderer paints into the window's own surface, whose
  // pixels stay from one picture to the next: only what changed is
  // painted and sent. A GPU target is painted whole each time.
  bool partial = true;
  bool force_draw = false;
  bool capture = false;
  RgbImage captured, captured_full;
  Uint32 wake_event = 0;
  // While the window is being resized the last picture is scaled to the new
  // size, and the new size is painted once it has stood still a moment. The
  // picture is taken from the window buffer it was painted into when the
  // size changes (SDL frees that buffer only once it makes the next one):
  // no copy of it is kept meanwhile.
  SDL_Texture* scaled = nullptr;     // the last exact picture, while sizes change
  int scaled_w = 0, scaled_h = 0;    // the size it was last shown at
  int touched_w = 0, touched_h = 0;  // the window buffer's size its pages were made present at
  // The window buffer last seen, which holds the picture painted last.
  const void* window_pixels = nullptr;
  int window_w = 0, window_h = 0, window_pitch = 0;
  Uint32 window_format = 0;
  SharedBufferHold old_buffer;
  bool have_picture = false;  // an exact picture was painted
  Viewport picture_vp;        // the last exact picture's
  // The size whose missing sprites were queued for the workers.
  int asked_w = 0, asked_h = 0;
  int unsent_w = 0, unsent_h = 0;  // the size of a picture painted, not sent yet
  int64_t settle_at_us = 0;
  static constexpr int64_t kSettleUs = 250'000;
  // The wall time of each frame of a scripted run (the resize benchmark), by
  // scripted frame; those drawn while the network is waited for share one.
  std::vector<std::pair<int, int64_t>> frame_us;
  bool minimized = false, focused = true, paused = false;
  SDL_FingerID finger = 0;
  bool finger_down = false;

  Impl(Engine& e, const DesktopOptions& o) : engine(e), options(o), input(e) {}
  ~Impl() {
    engine.SetDrawHook(nullptr);
    engine.SetWakeHook(nullptr);
    if (scaled) SDL_DestroyTexture(scaled);
    renderer.reset();
    sprites.reset();
    texts.reset();
    audio.reset();
    if (sdl) SDL_DestroyRenderer(sdl);
    if (window) SDL_DestroyWindow(window);
    if (TTF_WasInit()) TTF_Quit();
    SDL_Quit();
  }

  int64_t NowUs() const { return static_cast<int64_t>(SDL_GetTicks64()) * 1000; }

  void Fit() {
    int w = 0, h = 0, ww = 0, wh = 0;
    SDL_GetRendererOutputSize(sdl, &w, &h);
    SDL_GetWindowSize(window, &ww, &wh);
    points_to_px = ww > 0 ? static_cast<float>(w) / ww : 1;
    Viewport next = Viewport::Fit(w, h);
    if (next.width != vp.width || next.height != vp.height) dirty = true;
    vp = next;
  }
  const Layout& Fresh() {
    if (!layout_fresh) {
      layout.Refresh(engine);
      layout_fresh = true;
    }
    return layout;
  }
  Vec2 Ref(float x_points, float y_points) const {
    return vp.ToReference(x_points * points_to_px, y_points * points_to_px);
  }

  void HandleWindow(const SDL_WindowEvent& w, bool& closed) {
    switch (w.event) {
      case SDL_WINDOWEVENT_CLOSE: closed = true; break;
      case SDL_WINDOWEVENT_MINIMIZED:
      case SDL_WINDOWEVENT_HIDDEN: minimized = true; break;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_MAXIMIZED:
      case SDL_WINDOWEVENT_SHOWN:
        minimized = false;
        dirty = true;
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST: focused = false; break;
      case SDL_WINDOWEVENT_FOCUS_GAINED: focused = true; break;
      case SDL_WINDOWEVENT_EXPOSED: present_all = true; break;
      case SDL_WINDOWEVENT_RESIZED:
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        dirty = true;
        settle_at_us = NowUs() + kSettleUs;
        break;
      default: break;  // moved, entered, left: the picture stands
    }
  }

  void HandleKey(const SDL_KeyboardEvent& k, bool& closed) {
    const bool ctrl = (k.keysym.mod & KMOD_CTRL) != 0;
    switch (k.keysym.sym) {
      case SDLK_BACKSPACE: input.Backspace(); break;
      case SDLK_RETURN:
      case SDLK_KP_ENTER: input.EndEdit(); break;
      case SDLK_ESCAPE:
        // Leaves a field being typed in first; else the topmost panel closes.
        // Held down, it closes one panel, not one per repeat.
        if (input.focusedField())
          input.EndEdit();
        else if (!k.repeat)
          engine.Post([&e = engine] { Back(e); });
        break;
      case SDLK_q:
      case SDLK_w:
        if (ctrl) closed = true;  // as closing the window: the game saves and quits
        break;
      case SDLK_v:
        if (ctrl && SDL_HasClipboardText()) {
          char* text = SDL_GetClipboardText();
          input.TypeText(text);
          SDL_free(text);
        }
        break;
      default: break;
    }
  }

  bool Pump() {
    layout_fresh = false;
    Fit();
    bool closed = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT: closed = true; break;
        case SDL_WINDOWEVENT: HandleWindow(e.window, closed); break;
        case SDL_MOUSEBUTTONDOWN:
          if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
            input.Down(Fresh(), Ref(e.button.x, e.button.y), NowUs());
          break;
        case SDL_MOUSEMOTION:
          if (e.motion.which != SDL_TOUCH_MOUSEID && (e.motion.state & SDL_BUTTON_LMASK))
            input.Move(Fresh(), Ref(e.motion.x, e.motion.y), NowUs());
          break;
        case SDL_MOUSEBUTTONUP:
          if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
            input.Up(Fresh(), Ref(e.button.x, e.button.y), NowUs());
          break;
        case SDL_MOUSEWHEEL: {
          int x = 0, y = 0;
          SDL_GetMouseState(&x, &y);
          input.Wheel(Fresh(), Ref(x, y), e.wheel.preciseY);
          break;
        }
        case SDL_FINGERDOWN:
          if (!finger_down) {
            finger_down = true;
            finger = e.tfinger.fingerId;
            input.Down(Fresh(), vp.ToReference(e.tfinger.x * vp.width, e.tfinger.y * vp.height), NowUs());
          }
          break;
        case SDL_FINGERMOTION:
          if (finger_down && e.tfinger.fingerId == finger)
            input.Move(Fresh(), vp.ToReference(e.tfinger.x * vp.width, e.tfinger.y * vp.height), NowUs());
          break;
        case SDL_FINGERUP:
          if (finger_down && e.tfinger.fingerId == finger) {
            finger_down = false;
            input.Up(Fresh(), vp.ToReference(e.tfinger.x * vp.width, e.tfinger.y * vp.height), NowUs());
          }
          break;
        case SDL_TEXTINPUT: input.TypeText(e.text.text); break;
        case SDL_KEYDOWN: HandleKey(e.key, closed); break;
        default: break;
      }
    }
    bool want_pause = minimized || !focused;
    if (want_pause != paused) {
      paused = want_pause;
      if (paused) input.Cancel();
      engine.SetApplicationPaused(paused);
      if (audio) audio->SetPaused(paused);
    }
    bool typing = input.focusedField() != nullptr;
    if (typing != (SDL_IsTextInputActive() == SDL_TRUE)) typing ? SDL_StartTextInput() : SDL_StopTextInput();
    return !closed;
  }

  bool Resizing() const { return partial && have_picture && NowUs() < settle_at_us; }

  // The last picture scaled into the new size, bars beside it: one copy.
  void ShowScaled() {
    if (scaled && scaled_w == vp.width && scaled_h == vp.height && !present_all) return;  // on the screen already
    if (!scaled) {
      // The last exact picture, from the buffer it was painted into, before
      // SDL lets that buffer go below. In the window's own format: a copy in
      // another would go pixel by pixel through SDL's generic blitter.
      if (!window_pixels) return;
      scaled = SDL_CreateTexture(sdl, window_format, SDL_TEXTUREACCESS_STATIC, window_w, window_h);
      if (!scaled) return;
      SDL_UpdateTexture(scaled, nullptr, window_pixels, window_pitch);
      SDL_SetTextureScaleMode(scaled, SDL_ScaleModeNearest);
      SDL_SetTextureBlendMode(scaled, SDL_BLENDMODE_NONE);
    }
    // SDL makes the window a new buffer at each size, freeing the old one:
    // held here, the old one's pages are freed on another thread, once the
    // new picture is sent.
    if (vp.width != touched_w || vp.height != touched_h) old_buffer.Hold(window_pixels);
    SDL_Surface* buffer = SDL_GetWindowSurface(window);
    // The new buffer's pages are made present on a few threads (one took
    // 12 ms at 1080x1920). Meanwhile the X server maps them, which took it
    // 6 ms at the first picture sent from them: sending a column of one
    // pixel makes it read every page now, so the picture later goes in 1 ms.
    // That column shows black until then, a few milliseconds.
    Prefault prefault;
    if (buffer && buffer->pixels && (buffer->w != touched_w || buffer->h != touched_h)) {
      const size_t bytes = static_cast<size_t>(buffer->pitch) * buffer->h;
      if (Prefault::Supported())
        prefault = Prefault(buffer->pixels, bytes);
      else
        TouchPages(buffer->pixels, bytes);  // it is wholly overwritten below
      const SDL_Rect column{0, 0, 1, buffer->h};
      SDL_UpdateWindowSurfaceRects(window, &column, 1);
      touched_w = buffer->w;
      touched_h = buffer->h;
    }
    SeeBuffer(buffer);
    SDL_RenderSetClipRect(sdl, nullptr);
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl, 8, 6, 14, 255);
    const SDL_Rect from = picture_vp.Screen(), to = vp.Screen();
    for (const SDL_Rect& bar : vp.Bars())
      if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(sdl, &bar);
    SDL_RenderCopy(sdl, scaled, &from, &to);
    SDL_RenderFlush(sdl);
    prefault.Wait();
    SDL_UpdateWindowSurface(window);
    old_buffer.Release();
    scaled_w = vp.width;
    scaled_h = vp.height;
    present_all = false;
  }

  void SeeBuffer(SDL_Surface* buffer) {
    if (!buffer || !buffer->pixels) return;
    window_pixels = buffer->pixels;
    window_w = buffer->w;
    window_h = buffer->h;
    window_pitch = buffer->pitch;
    window_format = buffer->format->format;
  }

  // The window buffer holds the exact picture at this size (painted now, or
  // before with nothing changed since): a size change scales it from there.
  void Painted() {
    if (!partial) return;
    if (scaled) {
      SDL_DestroyTexture(scaled);
      scaled = nullptr;
    }
    asked_w = asked_h = 0;
    // After a flush the renderer paints into the window's surface: asking
    // for it makes none.
    SeeBuffer(SDL_GetWindowSurface(window));
    picture_vp = vp;
    have_picture = window_pixels != nullptr;
  }

  void Frame() {
    if (audio) audio->Update(engine);
    if (minimized && !force_draw) return;
    Fit();
    if (SendUnsent()) return;
    // Painted sprites are made textures and asked texts rendered here, a
    // few milliseconds a frame, while the workers paint. A scripted run's
    // picture waits for them, so a loaded machine takes the same one.
    constexpr int64_t kUploadBudgetUs = 3'000, kTextBudgetUs = 3'000;
    sprites->Collect(capture, capture ? -1 : kUploadBudgetUs);
    if (texts->asked()) texts->RenderAsked(capture ? -1 : kTextBudgetUs);
    WindowState now{.kept = partial && have_picture,
                    .new_size = vp.width != picture_vp.width || vp.height != picture_vp.height,
                    .resizing = Resizing(),
                    .asked = asked_w == vp.width && asked_h == vp.height,
                    .painting = sprites->painting() || texts->asked()};
    WindowPicture what = PictureFor(now);
    if (what == WindowPicture::AskSprites) {
      layout.Refresh(engine);
      renderer->AskSprites(layout, vp, DrawState{input.heldButton(), NowUs() / 1e6}, true);
      sprites->Collect(capture);
      if (capture && texts->asked()) texts->RenderAsked(-1);
      asked_w = vp.width;
      asked_h = vp.height;
      now.asked = true;
      now.painting = sprites->painting() || texts->asked();
      what = PictureFor(now);
    }
    if (what == WindowPicture::Scaled) {
      ShowScaled();
      if (capture) {  // what the window shows, scaled as it is
        ReadPixels(captured);
        capture = false;
      }
      return;
    }
    layout.Refresh(engine);
    layout_fresh = true;
    DrawState state{input.heldButton(), NowUs() / 1e6};
    const std::vector<SDL_Rect>& rects = renderer->Draw(layout, vp, state, dirty || !partial);
    // What moved may move on: the next frame comes at the frame rate.
    picture_changed = !rects.empty() && renderer->lastDrawMoved();
    dirty = false;
    if (capture) {
      ReadPixels(captured);
      if (!options.full_redraw_file.empty()) {
        // The same state painted whole, to hold the partial picture against.
        renderer->Draw(layout, vp, state, true);
        ReadPixels(captured_full);
      }
      capture = false;
    }
    if (rects.empty() && !present_all) {
      Painted();
      return;
    }
    if (what == WindowPicture::Paint && now.kept && now.new_size && partial) {
      // The first picture at a settled size: painted now, sent (and kept)
      // the next frame, so neither frame does both at once.
      SDL_RenderFlush(sdl);
      Painted();
      unsent_w = vp.width;
      unsent_h = vp.height;
      return;
    }
    Present(rects);
    Painted();
  }

  // Sends the picture painted whole last frame, unless the size changed since.
  bool SendUnsent() {
    if (unsent_w == 0) return false;
    const bool same = unsent_w == vp.width && unsent_h == vp.height;
    unsent_w = unsent_h = 0;
    if (!same) return false;
    const std::vector<SDL_Rect> whole{{0, 0, vp.width, vp.height}};
    present_all = true;
    Present(whole);
    if (capture) {  // the picture just sent
      ReadPixels(captured);
      capture = false;
    }
    return true;
  }

  void Present(const std::vector<SDL_Rect>& rects) {
    if (!partial) {
      SDL_RenderPresent(sdl);
    } else {
      SDL_RenderFlush(sdl);
      const int sent = present_all ? SDL_UpdateWindowSurface(window)
                                   : SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size()));
      // Sent, so the buffer is the window's own: asking for it makes none.
      if (sent == 0) SeeBuffer(SDL_GetWindowSurface(window));
    }
    present_all = false;
    if (!options.first_frame_file.empty()) {
      std::ofstream(options.first_frame_file) << WallMicros() << '\n';
      options.first_frame_file.clear();
    }
    // The sound device opens once the first picture is out: finding one
    // (or finding there is none) takes milliseconds the start need not wait.
    if (!audio) OpenAudio();
  }

  void OpenAudio() {
    audio = std::make_unique<AudioOut>();
    if (!audio->open()) Log::Info(texts::DesktopNoSound(audio->error()));
    audio->SetPaused(paused);
  }

  static int64_t WallMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  void ReadPixels(RgbImage& into) {
    into.width = vp.width;
    into.height = vp.height;
    into.rgb.assign(static_cast<size_t>(vp.width) * vp.height * 3, 0);
    SDL_RenderSetClipRect(sdl, nullptr);
    SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_RGB24, into.rgb.data(), vp.width * 3);
  }

  // Sleeps at least min_us (the frame rate), at most max_us (the engine's
  // next work), less when input comes or the picture will change: a
  // creature's next frame or blink, a caret, or the frame after one that
  // changed something (what moved may move on).
  void Rest(int64_t min_us, int64_t max_us) {
    constexpr int64_t kLongestRestUs = 1'000'000;
    constexpr int64_t kMergeUs = 100'000;
    max_us = std::min(max_us, kLongestRestUs);
    if (!minimized) {
      if (picture_changed || (dirty && !Resizing())) max_us = min_us;
      if (Resizing()) max_us = std::min(max_us, settle_at_us - NowUs());
      const double look = renderer->UntilNextLookChange(layout, engine.timeScale());
      const int64_t look_us = look >= 0 ? static_cast<int64_t>(look * 1e6) : -1;
      // The engine's timed work (a timer, fixed steps), due a little before
      // the picture changes, waits for that change: one wake-up instead of
      // two. Work that is waiting already (a routine's next frame, a request
      // in flight) does not.
      if (look_us >= 0 && max_us > min_us && look_us > max_us && look_us - max_us <= kMergeUs && !picture_changed &&
          !dirty)
        max_us = look_us;
      if (look_us >= 0) max_us = std::min(max_us, look_us);
    }
    const uint64_t start = SDL_GetTicks64();
    if (max_us > min_us) SDL_WaitEventTimeout(nullptr, static_cast<int>((max_us + 999) / 1000));
    const int64_t left = min_us - static_cast<int64_t>(SDL_GetTicks64() - start) * 1000;
    if (left > 0) SDL_Delay(static_cast<Uint32>((left + 999) / 1000));
  }

  void PushMouse(Uint32 type, Vec2 ref) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = SDL_GetWindowID(window);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = static_cast<Sint32>(std::lround((vp.ox + ref.x * vp.scale) / points_to_px));
    e.button.y = static_cast<Sint32>(std::lround((vp.oy + ref.y * vp.scale) / points_to_px));
    SDL_PushEvent(&e);
  }

  void PushKey(ScriptedKey key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(window);
    e.key.state = SDL_PRESSED;
    switch (key) {
      case ScriptedKey::Escape: e.key.keysym = {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 0}; break;
      case ScriptedKey::CtrlQ: e.key.keysym = {SDL_SCANCODE_Q, SDLK_q, KMOD_LCTRL, 0}; break;
      case ScriptedKey::CtrlW: e.key.keysym = {SDL_SCANCODE_W, SDLK_w, KMOD_LCTRL, 0}; break;
    }
    SDL_PushEvent(&e);
  }

  std::string WriteLayout(const std::string& path) const {
    std::ofstream out(path);
    if (!out) return std::strerror(errno);
    SDL_Rect screen = vp.Screen();
    for (const LayoutNode& n : layout.nodes()) {
      if (!n.Visible()) continue;
      SDL_Rect px = vp.Px(n.rect), clip = vp.Px(n.clip), shown;
      SDL_IntersectRect(&clip, &screen, &clip);
      if (!SDL_IntersectRect(&px, &clip, &shown)) continue;
      // The path a headless script names the object by.
      out << texts::LayoutLine(ObjectPath(*n.object), shown.x, shown.y, shown.w, shown.h);
    }
    return out ? std::string() : std::strerror(errno);
  }
};

std::unique_ptr<Desktop> Desktop::Open(Engine& engine, const DesktopOptions& options, std::string& error) {
  // The game keeps its own Ctrl+C handling; touches are handled as touches.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
#ifdef __GLIBC__
  // Sprites are painted on worker threads, each with a malloc arena of its
  // own; under glibc's sliding threshold their pixel buffers stayed in those
  // arenas after use (some megabytes at 1080x1920). A fixed one gives every
  // large buffer back to the system when it is freed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
  // The window's pixels go straight to the screen, not through OpenGL.
  if (!options.gpu) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // SDL would fall back to an invisible window; a player needs a screen.
  bool chosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
  if (!chosen && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    error = texts::DesktopNoDisplayVariables();
    return nullptr;
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = SDL_GetError();
    SDL_Quit();
    return nullptr;
  }
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (!chosen && (driver == "offscreen" || driver == "dummy")) {
    error = texts::DesktopNoDisplayVariables();
    SDL_Quit();
    return nullptr;
  }
  auto impl = std::make_unique<Impl>(engine, options);
  impl->window = SDL_CreateWindow(texts::WindowTitle().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  options.width, options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!impl->window) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(impl->window, 180, 320);
  // The same painting as the menu entry's icon; the desktop scales it.
  const art::Pixmap icon = art::PaintGameIcon(64);
  if (SDL_Surface* surface =
          SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon.rgba.data()), icon.width, icon.height, 32,
                                             icon.width * 4, SDL_PIXELFORMAT_RGBA32)) {
    SDL_SetWindowIcon(impl->window, surface);
    SDL_FreeSurface(surface);
  }
  // No graphics driver is probed unless asked for: loading one (Mesa's
  // software OpenGL on most machines without a driver) keeps tens of
  // megabytes and threads for nothing, and SDL's own renderer is faster for
  // this flat 2D work anyway.
  if (options.gpu) {
    impl->sdl = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_ACCELERATED);
    impl->partial = impl->sdl == nullptr;
  }
  if (!impl->sdl) impl->sdl = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
  if (!impl->sdl) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_StopTextInput();  // on only while an input field has the focus
  impl->sprites = std::make_unique<SpriteCache>(impl->sdl);
  impl->texts = std::make_unique<TextCache>(impl->sdl);
  std::string font_error;
  if (TTF_Init() != 0 || !impl->texts->LoadFonts(texts::FontRegular(), texts::FontBold(), font_error))
    Log::Warning(texts::DesktopNoFont(texts::FontRegular(), font_error.empty() ? TTF_GetError() : font_error));
  impl->renderer = std::make_unique<Renderer>(impl->sdl, *impl->sprites, *impl->texts);
  impl->Fit();
  Impl* raw = impl.get();
  engine.SetDrawHook([raw] { raw->Frame(); });
  // Work posted from other threads ends the rest at once.
  impl->wake_event = SDL_RegisterEvents(1);
  if (impl->wake_event != static_cast<Uint32>(-1))
    engine.SetWakeHook([type = impl->wake_event] {
      SDL_Event e{};
      e.type = type;
      SDL_PushEvent(&e);
    });
  return std::unique_ptr<Desktop>(new Desktop(std::move(impl)));
}

Desktop::Desktop(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Desktop::~Desktop() = default;

bool Desktop::PumpEvents() { return impl_->Pump(); }

void Desktop::Rest(int64_t min_us, int64_t max_us) { impl_->Rest(min_us, max_us); }

int Desktop::RunScripted(const std::function<bool()>& before_frame) {
  constexpr int kNetworkWaitMs = 20;
  Impl& d = *impl_;
  const int frames = d.options.frames;
  auto clock = [] { return SDL_GetPerformanceCounter(); };
  auto took_us = [](uint64_t since) {
    return static_cast<int64_t>((SDL_GetPerformanceCounter() - since) * 1e6 /
                                static_cast<double>(SDL_GetPerformanceFrequency()));
  };
  for (int f = 0; f < frames; ++f) {
    // The network runs on real time: while a request is in flight the frames
    // stand still, so a loaded machine takes the same picture. Wait returns
    // the moment a transfer ends, so a quick answer holds them no longer.
    while (d.engine.http().InFlight() > 0) {
      d.engine.http().Wait(kNetworkWaitMs);
      const uint64_t started = clock();
      if (!d.Pump()) return 0;
      if (before_frame) before_frame();
      d.engine.RunFrame(0);
      d.frame_us.push_back({f, took_us(started)});
    }
    d.Fit();
    const size_t clicks = d.options.clicks.size();
    for (size_t i = 0; i < clicks; ++i) {
      int down = d.options.first_input_frame + static_cast<int>(i) * kFramesPerInput;
      if (f == down) d.PushMouse(SDL_MOUSEBUTTONDOWN, d.options.clicks[i]);
      if (f == down + 1) d.PushMouse(SDL_MOUSEBUTTONUP, d.options.clicks[i]);
    }
    for (size_t i = 0; i < d.options.keys.size(); ++i)
      if (f == d.options.first_input_frame + static_cast<int>(clicks + i) * kFramesPerInput)
        d.PushKey(d.options.keys[i]);
    if (d.options.resize_to.x > 0 && f >= d.options.first_input_frame) {
      // From the first input frame on, the window grows a step a frame.
      constexpr int kSteps = 24;
      const int step = std::min(f - d.options.first_input_frame + 1, kSteps);
      const float k = static_cast<float>(step) / kSteps;
      SDL_SetWindowSize(
          d.window, static_cast<int>(std::lround(d.options.width + (d.options.resize_to.x - d.options.width) * k)),
          static_cast<int>(std::lround(d.options.height + (d.options.resize_to.y - d.options.height) * k)));
    }
    const uint64_t started = clock();
    if (!d.Pump()) return 0;
    // The picture is taken whatever the window manager says about focus,
    // and at the size the window has by then.
    d.minimized = false;
    d.force_draw = true;
    d.capture = f == frames - 1;
    if (d.capture) d.settle_at_us = 0;
    if (before_frame) before_frame();
    d.engine.RunFrame(kScriptFrameUs);
    d.frame_us.push_back({f, took_us(started)});
    // A new size settles on the real clock: from its first step on, a
    // resizing run keeps to 60 frames a second of it, as a player's would.
    if (d.options.resize_to.x > 0 && f >= d.options.first_input_frame && d.frame_us.back().second < kScriptFrameUs)
      SDL_Delay(static_cast<Uint32>((kScriptFrameUs - d.frame_us.back().second) / 1000));
  }
  if (!d.options.frame_times_file.empty()) {
    std::ofstream out(d.options.frame_times_file);
    for (auto [f, us] : d.frame_us) out << f << ' ' << us << '\n';
  }
  if (d.captured.rgb.empty()) return 1;
  if (std::string why = WritePng(d.options.screenshot, d.captured); !why.empty()) {
    Log::Error(texts::DesktopScreenshotFailed(d.options.screenshot, why));
    return 1;
  }
  if (!d.options.full_redraw_file.empty())
    if (std::string why = WritePng(d.options.full_redraw_file, d.captured_full); !why.empty()) {
      Log::Error(texts::DesktopScreenshotFailed(d.options.full_redraw_file, why));
      return 1;
    }
  if (!d.options.layout_file.empty())
    if (std::string why = d.WriteLayout(d.options.layout_file); !why.empty()) {
      Log::Error(texts::DesktopScreenshotFailed(d.options.layout_file, why));
      return 1;
    }
  return 0;
}

}  // namespace clicker
