/*
 * Runs the game in an SDL window: Open sets up SDL, the renderer, the caches and the sound, and
 * hooks Frame into the engine's drawing. PumpEvents turns SDL events into pointer, key and pause
 * calls, and Frame then rebuilds the layout and draws only if its signature changed or a redraw
 * was asked for. Both share the viewport, the layout and the dirty flag in Impl. RunScripted
 * drives the same two steps with a fixed time per frame, feeds clicks and keys through SDL's own
 * queue, and saves the last frame as a picture.
 */
#include "platform/desktop/desktop.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include "platform/desktop/audio.h"
#include "platform/desktop/png.h"
#include "platform/desktop/renderer.h"
#include "platform/desktop/textures.h"
#include "platform/engine.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/object_path.h"
#include "platform/ui/animation.h"
#include "platform/ui/back_action.h"
#include "platform/ui/button.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/pointer_input.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text.h"
#include "platform/texts.h"

namespace clicker {

namespace {
constexpr int64_t kScriptFrameUs = 16'667;
// Scripted inputs start this many frames apart, which leaves the game time to react to one before
// the next.
constexpr int kFramesPerInput = 10;

// Cheap fingerprint of everything a picture depends on.
class Signature {
 public:
  // Xor and then multiply, so the order of the values counts as well as the values themselves.
  void Add(uint64_t v) { h_ = (h_ ^ v) * 1099511628211ull; }
  void Add(float v) {
    // The bits are taken as they are; a plain conversion to an integer would make 0.25 and 0.75
    // both 0 and hide a small move or fade.
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Add(static_cast<uint64_t>(bits));
  }
  void Add(const std::string& s) { Add(static_cast<uint64_t>(std::hash<std::string>{}(s))); }
  void Add(const Color& c) {
    Add(c.r), Add(c.g), Add(c.b), Add(c.a);
  }
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 1469598103934665603ull;
};
// Whether an OpenGL renderer is one of Mesa's processor-only ones.
bool RasterisesOnTheCpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
  // Matches by prefix, so "opengles2" counts too. Other back ends have no GL string to ask for,
  // and an unknown answer keeps the renderer.
  if (std::string(info.name).rfind("opengl", 0) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  // Looked up at run time through SDL, so the program needs no link to OpenGL; the renderer just
  // created supplies the current context.
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* name = get ? get(kGlRenderer) : nullptr;
  if (!name) return false;
  std::string gl(reinterpret_cast<const char*>(name));
  for (const char* cpu : {"llvmpipe", "softpipe", "Software Rasterizer"})
    if (gl.find(cpu) != std::string::npos) return true;
  return false;
}

}  // namespace

// Everything behind Desktop. Window, renderer, caches and sound are filled in step by step by
// Open, and the destructor copes with any of them still missing, so Open can simply return once an
// Impl exists.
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
  // Cleared at the start of each Pump and set when the layout is built, by Fresh or by Frame.
  bool layout_fresh = false;
  // Asks for a redraw even when the signature is unchanged, as when the window was covered or
  // restored and its pixels may be lost.
  bool dirty = true;
  bool force_draw = false;
  // Set for one frame by RunScripted; Frame clears it after reading the pixels.
  bool capture = false;
  RgbImage captured;
  uint64_t last_signature = 0;
  bool minimized = false, focused = true, paused = false;
  // The one finger being followed; further fingers are ignored until it lifts.
  SDL_FingerID finger = 0;
  bool finger_down = false;

  Impl(Engine& e, const DesktopOptions& o) : engine(e), options(o), input(e) {}
  ~Impl() {
    // The hook holds a plain pointer to this object, so it goes first. After it the order runs
    // from user to used: the renderer refers to the caches, and their textures belong to the SDL
    // renderer, which belongs to the window.
    engine.SetDrawHook(nullptr);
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
    // An output 720 pixels wide in a window of 360 points gives 2. A window without width falls
    // back to 1, which avoids dividing by zero.
    points_to_px = ww > 0 ? static_cast<float>(w) / ww : 1;
    Viewport next = Viewport::Fit(w, h);
    if (next.width != vp.width || next.height != vp.height) dirty = true;
    vp = next;
  }
  // Builds the layout at the first pointer event of a Pump and reuses it for the rest, so a frame
  // without pointer events builds it only once, in Frame.
  const Layout& Fresh() {
    if (!layout_fresh) {
      layout.Build(engine);
      layout_fresh = true;
    }
    return layout;
  }
  // Mouse positions come in window points: scaled to output pixels first, then to the reference
  // space the layout uses.
  Vec2 Ref(float x_points, float y_points) const {
    return vp.ToReference(x_points * points_to_px, y_points * points_to_px);
  }

  // Only flags are set here. Pump compares them after the whole queue is read, so focus lost and
  // regained within one Pump does not pause the game.
  void HandleWindow(const SDL_WindowEvent& w, bool& closed) {
    switch (w.event) {
      case SDL_WINDOWEVENT_CLOSE: closed = true; break;
      case SDL_WINDOWEVENT_MINIMIZED:
      case SDL_WINDOWEVENT_HIDDEN: minimized = true; break;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_MAXIMIZED:
      case SDL_WINDOWEVENT_SHOWN: minimized = false; dirty = true; break;
      case SDL_WINDOWEVENT_FOCUS_LOST: focused = false; break;
      case SDL_WINDOWEVENT_FOCUS_GAINED: focused = true; break;
      default: dirty = true; break;  // exposed, resized, moved...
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
          // SDL hands over a copy of the clipboard that the caller must release with SDL_free.
          input.TypeText(text);
          SDL_free(text);
        }
        break;
      default: break;
    }
  }

  // Reads the whole event queue, then settles pause and text input. Returns false once a close was
  // asked for, but only after that work is done.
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
          // Mouse events that SDL makes up from touches are skipped, since the finger cases below
          // handle the touch itself.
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
          // The wheel's target is wherever the pointer is now, asked from SDL in window points.
          SDL_GetMouseState(&x, &y);
          input.Wheel(Fresh(), Ref(x, y), e.wheel.preciseY);
          break;
        }
        case SDL_FINGERDOWN:
          if (!finger_down) {
            finger_down = true;
            finger = e.tfinger.fingerId;
            // Finger positions run from 0 to 1 across the window, so multiplying by the output
            // size gives pixels at once: 0.5 of 1080 is 540. Ref would apply the point scale a
            // second time.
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
      // A press still held may be released outside the window, where no event reports it, so the
      // input is told to cancel before the engine pauses.
      if (paused) input.Cancel();
      engine.SetApplicationPaused(paused);
      audio->SetPaused(paused);
    }
    bool typing = input.focusedField() != nullptr;
    // SDL is called only when its state differs from the focus, not at every Pump.
    if (typing != (SDL_IsTextInputActive() == SDL_TRUE)) typing ? SDL_StartTextInput() : SDL_StopTextInput();
    return !closed;
  }

  // Fingerprint of the visible nodes in layout order. It reads the layout as last built, so Frame
  // builds it first. Whatever the renderer starts to draw from must be added here, or a change in
  // it alone will not reach the screen.
  uint64_t SignatureOf(const DrawState& state) const {
    Signature s;
    s.Add(static_cast<uint64_t>(vp.width) << 32 | static_cast<uint32_t>(vp.height));
    // The held button's address is enough: pressing or letting go changes it.
    s.Add(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(state.held)));
    for (const LayoutNode& n : layout.nodes()) {
      if (!n.Visible()) continue;
      s.Add(n.rect.x), s.Add(n.rect.y), s.Add(n.rect.w), s.Add(n.rect.h), s.Add(n.alpha);
      s.Add(n.clip.y), s.Add(n.clip.h);
      if (n.image) {
        s.Add(n.image->color);
        s.Add(static_cast<uint64_t>(n.image->sprite.name));
        s.Add(static_cast<uint64_t>(n.image->sprite.variant));
        if (n.animator) {
          // A creature's picture changes only with its frame look.
          int avatar = 0;
          art::CreatureFrame frame = CreatureFrameOf(n, avatar);
          // The two flags take the low bits and the avatar the rest: avatar 3 with only a blink
          // gives 3 * 4 + 2 = 14.
          s.Add(static_cast<uint64_t>(avatar) << 2 | (frame.squash ? 1u : 0u) | (frame.blink ? 2u : 0u));
        }
      }
      if (n.button) s.Add(static_cast<uint64_t>(n.button->interactable));
      if (n.text) {
        s.Add(n.text->text);
        s.Add(n.text->color);
        s.Add(n.text->fontSize);
      }
      if (n.input) {
        s.Add(n.input->text());
        s.Add(static_cast<uint64_t>(n.input->focused));
        // Only the phase of the second goes in, not the time, so a focused field changes the
        // signature twice a second instead of every frame: 12.3 s gives 1 and 12.7 s gives 0.
        if (n.input->focused) s.Add(static_cast<uint64_t>(std::fmod(state.seconds, 1.0) < 0.55));
      }
      if (n.dropdown) {
        s.Add(static_cast<uint64_t>(n.dropdown->value()));
        s.Add(static_cast<uint64_t>(n.dropdown->expanded));
      }
    }
    return s.value();
  }

  void Frame() {
    // Sound comes before the early returns, so it keeps up while minimized or when the picture has
    // not changed.
    audio->Update(engine);
    if (minimized && !force_draw) return;
    Fit();
    layout.Build(engine);
    layout_fresh = true;
    // One state serves both the signature and the drawing, so the two agree on the held button and
    // the time.
    DrawState state{input.heldButton(), NowUs() / 1e6};
    uint64_t signature = SignatureOf(state);
    if (!force_draw && !dirty && signature == last_signature) return;
    renderer->Draw(layout, vp, state);
    if (capture) {
      captured.width = vp.width;
      captured.height = vp.height;
      captured.rgb.assign(static_cast<size_t>(vp.width) * vp.height * 3, 0);
      // The pixels are read before presenting, because the back buffer's content is undefined
      // afterwards. Rows are packed at three bytes a pixel, without padding.
      SDL_RenderSetClipRect(sdl, nullptr);
      SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_RGB24, captured.rgb.data(), vp.width * 3);
      capture = false;
    }
    SDL_RenderPresent(sdl);
    last_signature = signature;
    dirty = false;
  }

  // Queues a left-button event that Pump reads like a real one. The position goes the opposite way
  // to Ref: with an offset of 40, a scale of 2 and 2 pixels per point, reference x 100 becomes (40
  // + 200) / 2 = 120 points.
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
    // The zeroed event has repeat 0, so a scripted Escape counts as a fresh press; the Ctrl keys
    // carry the modifier HandleKey checks.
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

  // Writes a line for each visible object of the last built layout, cut to its clip and the
  // screen; objects wholly outside are left out. Returns an empty string on success, else the
  // system's reason.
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

// Returns null with `error` set when there is no display, window or renderer; missing fonts or
// sound are only logged. Until the Impl exists each failure must call SDL_Quit itself; after that
// its destructor cleans up.
std::unique_ptr<Desktop> Desktop::Open(Engine& engine, const DesktopOptions& options, std::string& error) {
  // The game keeps its own Ctrl+C handling; touches are handled as touches.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // SDL would fall back to an invisible window; a player needs a screen.
  bool chosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
  bool chosen_renderer = std::getenv("SDL_RENDER_DRIVER") != nullptr;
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
  // A driver named in SDL_VIDEODRIVER is respected, even an invisible one; only SDL's own fallback
  // to one is turned down.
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
  impl->sdl = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_ACCELERATED);
  if (impl->sdl && !chosen_renderer && RasterisesOnTheCpu(impl->sdl)) {
    // OpenGL done on the processor (Xvfb, a machine without a driver) costs
    // far more than SDL's own software renderer for flat 2D work.
    SDL_DestroyRenderer(impl->sdl);
    // Null sends us into the software fallback below, the same way as when no accelerated renderer
    // could be made, and keeps the destructor from freeing it twice.
    impl->sdl = nullptr;
  }
  if (!impl->sdl) {
    // And the window's pixels go straight to the screen, not through OpenGL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    impl->sdl = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!impl->sdl) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_StopTextInput();  // on only while an input field has the focus
  impl->sprites = std::make_unique<SpriteCache>(impl->sdl);
  impl->texts = std::make_unique<TextCache>(impl->sdl);
  std::string font_error;
  // If TTF_Init itself fails, LoadFonts is not called and font_error stays empty, so the message
  // takes SDL_ttf's own error.
  if (TTF_Init() != 0 || !impl->texts->LoadFonts(texts::FontRegular(), texts::FontBold(), font_error))
    Log::Warning(texts::DesktopNoFont(texts::FontRegular(),
                             font_error.empty() ? TTF_GetError() : font_error));
  impl->renderer = std::make_unique<Renderer>(impl->sdl, *impl->sprites, *impl->texts);
  // Made even without a sound device, because Frame and Pump use it without checking.
  impl->audio = std::make_unique<AudioOut>();
  if (!impl->audio->open()) Log::Info(texts::DesktopNoSound(impl->audio->error()));
  impl->Fit();
  // Moving the unique_ptr below does not move the Impl, so this pointer holds until the destructor
  // removes the hook.
  Impl* raw = impl.get();
  engine.SetDrawHook([raw] { raw->Frame(); });
  return std::unique_ptr<Desktop>(new Desktop(std::move(impl)));
}

Desktop::Desktop(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is a complete type, as its unique_ptr needs.
Desktop::~Desktop() = default;

bool Desktop::PumpEvents() { return impl_->Pump(); }

// Returns 0 when the files are written or the window is closed early, and 1 when there is no
// picture or a file cannot be written.
int Desktop::RunScripted() {
  constexpr int kNetworkWaitMs = 20;
  Impl& d = *impl_;
  const int frames = d.options.frames;
  for (int f = 0; f < frames; ++f) {
    // The network runs on real time: while a request is in flight the frames
    // stand still, so a loaded machine takes the same picture.
    while (d.engine.http().InFlight() > 0) {
      d.engine.http().Wait(kNetworkWaitMs);
      if (!d.Pump()) return 0;
      // Zero time: the engine can take in the network's answers while the game's clock stands
      // still.
      d.engine.RunFrame(0);
    }
    d.Fit();
    const size_t clicks = d.options.clicks.size();
    for (size_t i = 0; i < clicks; ++i) {
      // With a first input frame of 30, the second click goes down at 30 + 1 * 10 = 40 and up at
      // 41. Keys follow the clicks, so after two clicks the first key comes at 50.
      int down = d.options.first_input_frame + static_cast<int>(i) * kFramesPerInput;
      if (f == down) d.PushMouse(SDL_MOUSEBUTTONDOWN, d.options.clicks[i]);
      if (f == down + 1) d.PushMouse(SDL_MOUSEBUTTONUP, d.options.clicks[i]);
    }
    for (size_t i = 0; i < d.options.keys.size(); ++i)
      if (f == d.options.first_input_frame + static_cast<int>(clicks + i) * kFramesPerInput)
        d.PushKey(d.options.keys[i]);
    if (!d.Pump()) return 0;
    // The picture is taken whatever the window manager says about focus.
    d.minimized = false;
    // Frame must draw even if nothing changed, or the last frame might have no picture to read.
    d.force_draw = true;
    d.capture = f == frames - 1;
    d.engine.RunFrame(kScriptFrameUs);
  }
  // Empty when no frame ran, as with a frame count of 0.
  if (d.captured.rgb.empty()) return 1;
  if (std::string why = WritePng(d.options.screenshot, d.captured); !why.empty()) {
    Log::Error(texts::DesktopScreenshotFailed(d.options.screenshot, why));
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
