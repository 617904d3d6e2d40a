#pragma once
// Runs frames until time is up, the game quits, or the process is asked to
// stop (SIGINT, SIGTERM, SIGHUP). The real loop follows the wall clock and
// sleeps out each frame; the fast one runs frames of virtual time back to
// back, for bots, balancing and end-to-end tests, and holds its clock while
// an HTTP request is in flight.
#include <cstdint>
#include <functional>

#include "base/clock.h"
#include "engine/engine.h"

namespace clicker {

struct LoopOptions {
  double seconds = 0;  // 0 = until stopped; with `fast`, seconds of game time
  bool fast = false;
  // Extra work each frame before it runs (the window's events, a script's
  // actions); return false to stop. The fast loop calls it from its second
  // frame on.
  std::function<bool()> before_frame{};
  // Real-time runs with a window: rests between frames for at least the
  // first argument (the frame rate's share) and at most the second (until
  // the engine's next work, Engine::UntilNextWorkUs), returning early for
  // input. Without it the loop sleeps out each frame.
  std::function<void(int64_t, int64_t)> rest{};
  // Fast runs only. The store's write-behind ticks with the engine's clock,
  // which runs thousands of times faster here, so the caller opens the store
  // so that its tick never writes and the loop writes it on the wall clock
  // instead, at most this often.
  int64_t flush_interval_us = 1'000'000;
};

// Installs the stop handlers; safe to call more than once. A signal the
// process was started with ignored (nohup) stays ignored.
void InstallStopHandlers();
bool StopRequested();

void RunGameLoop(Engine& engine, const WallClock& clock, const LoopOptions& options);

}  // namespace clicker
