#pragma once
// Runs frames on the real clock until time is up, the game quits, or the
// process is asked to stop (SIGINT, SIGTERM).
#include <functional>

#include "platform/clock.h"
#include "platform/engine.h"

namespace clicker {

struct LoopOptions {
  double seconds = 0;  // 0 = until stopped
  // Extra work each frame before it runs (the window's events); return false to stop.
  std::function<bool()> before_frame;
};

// Installs the stop handlers; safe to call more than once.
void InstallStopHandlers();
bool StopRequested();

void RunGameLoop(Engine& engine, const WallClock& clock, const LoopOptions& options);

}  // namespace clicker
