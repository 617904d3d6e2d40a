#include "app/game_loop.h"

#include <csignal>
#include <thread>

namespace clicker {

namespace {
volatile std::sig_atomic_t g_stop = 0;
extern "C" void OnStopSignal(int) { g_stop = 1; }
}  // namespace

void InstallStopHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

bool StopRequested() { return g_stop != 0; }

void RunGameLoop(Engine& engine, const WallClock& clock, const LoopOptions& options) {
  const int64_t start = clock.MonotonicMicros();
  const int64_t limit = options.seconds > 0 ? static_cast<int64_t>(options.seconds * 1e6) : 0;
  int64_t last = start;
  while (!StopRequested() && !engine.quitRequested()) {
    if (options.before_frame && !options.before_frame()) break;
    int64_t now = clock.MonotonicMicros();
    engine.RunFrame(now - last);
    last = now;
    if (limit > 0 && now - start >= limit) break;
    // Sleep out the rest of the frame instead of spinning.
    int fps = engine.targetFrameRate() > 0 ? engine.targetFrameRate() : 60;
    int64_t frame_end = now + 1'000'000 / fps;
    int64_t left = frame_end - clock.MonotonicMicros();
    if (limit > 0) left = std::min(left, start + limit - clock.MonotonicMicros());
    if (left > 0) std::this_thread::sleep_for(std::chrono::microseconds(left));
  }
}

}  // namespace clicker
