#pragma once
// The game window: owns SDL, draws the engine's scene in the frame's draw
// phase, feeds it mouse, touch, wheel and keyboard input, and plays its
// sounds. The game's code never sees any of this; it keeps talking to its
// components.
//
// A frame of the window:
//   PumpEvents()  before the engine's frame, on the main thread: window
//                 events (close, pause on minimise or focus loss) and input,
//                 hit-tested against the layout as it stands;
//   RunFrame      the engine's frame; its draw phase calls back here to play
//                 the frame's sounds and repaint what changed on screen
//                 since the last picture, if anything did;
//   Rest()        sleeps in SDL's event wait until there is something to do.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "desktop/desktop_options.h"

namespace clicker {

class Engine;

class Desktop {
 public:
  // Opens the window; null, with the reason in `error`, when there is no
  // display to open it on.
  static std::unique_ptr<Desktop> Open(Engine& engine, const DesktopOptions& options, std::string& error);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // False once the window was closed.
  bool PumpEvents();
  // Between frames: sleeps at least min_us (the frame rate) and at most
  // max_us (until the engine's next work), waking early for input, posted
  // work and the window's own next change of picture.
  void Rest(int64_t min_us, int64_t max_us);
  // The --screenshot run: frames on a virtual clock (60 a second), the
  // scripted clicks and keys, then the picture. Returns the exit code
  // (0 without a picture when a key quit the game).
  // `before_frame` (a script's runner) is called before each frame.
  int RunScripted(const std::function<bool()>& before_frame = {});

  struct Impl;

 private:
  explicit Desktop(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace clicker
