#include "app/game_loop.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <string>
#include <thread>

#include "base/log.h"
#include "engine/http.h"
#include "store/store.h"
#include "text/texts.h"

namespace clicker {

namespace {
volatile std::sig_atomic_t g_stop = 0;
extern "C" void OnStopSignal(int) { g_stop = 1; }

int64_t Limit(const LoopOptions& options) { return options.seconds > 0 ? std::llround(options.seconds * 1e6) : 0; }

int FrameRate(const Engine& engine) { return engine.targetFrameRate() > 0 ? engine.targetFrameRate() : 60; }

void RunRealTime(Engine& engine, const WallClock& clock, const LoopOptions& options) {
  const int64_t start = clock.MonotonicMicros();
  const int64_t limit = Limit(options);
  int64_t last = start;
  while (!StopRequested() && !engine.quitRequested()) {
    if (options.before_frame && !options.before_frame()) break;
    int64_t now = clock.MonotonicMicros();
    engine.RunFrame(now - last);
    last = now;
    if (limit > 0 && now - start >= limit) break;
    // Sleep out the rest of the frame instead of spinning.
    int64_t frame_end = now + 1'000'000 / FrameRate(engine);
    int64_t left = frame_end - clock.MonotonicMicros();
    if (limit > 0) left = std::min(left, start + limit - clock.MonotonicMicros());
    if (options.rest) {
      // And on until there is work, when nothing is due sooner.
      int64_t most = engine.UntilNextWorkUs();
      if (limit > 0) most = std::min(most, start + limit - clock.MonotonicMicros());
      options.rest(std::max<int64_t>(left, 0), std::max<int64_t>(most, 0));
      continue;
    }
    if (left > 0) std::this_thread::sleep_for(std::chrono::microseconds(left));
  }
}

void RunFast(Engine& engine, const WallClock& clock, const LoopOptions& options) {
  const int64_t limit = Limit(options);
  // Longer frames would make the engine drop game time.
  constexpr int64_t kLongestFrameUs = kMaxFixedStepsPerFrame * kFixedStepUs;
  // Longest wait for news of a request, so a stop signal is still seen.
  constexpr int kNetworkWaitMs = 20;
  int64_t elapsed = 0;
  int64_t last_flush = clock.MonotonicMicros();
  bool flush_failing = false;
  // The first frame starts the scene at time 0, as the real loop's does.
  engine.RunFrame(0);
  while (!StopRequested() && !engine.quitRequested() && (limit == 0 || elapsed < limit)) {
    if (options.before_frame && !options.before_frame()) break;
    int64_t frame = std::min<int64_t>(1'000'000 / FrameRate(engine), kLongestFrameUs);
    if (limit > 0) frame = std::min(frame, limit - elapsed);
    // The network runs on real time: while a request is in flight the virtual
    // clock stands still, and frames of no length let its answer arrive. Wait
    // returns the moment a transfer ends, so a quick answer costs its round
    // trip, not the whole wait.
    if (engine.http().InFlight() > 0) {
      engine.http().Wait(kNetworkWaitMs);
      frame = 0;
    }
    engine.RunFrame(frame);
    elapsed += frame;
    const int64_t now = clock.MonotonicMicros();
    if (now - last_flush < options.flush_interval_us) continue;
    last_flush = now;
    // As the store's own tick does: a failed write is said once and retried.
    try {
      engine.store().Flush();
      flush_failing = false;
    } catch (const StoreError& e) {
      if (e.damaged()) throw;  // a refused save is not retried
      if (!flush_failing) Log::Warning(std::string(e.what()) + " " + texts::StoreWillRetry());
      flush_failing = true;
    }
  }
}

}  // namespace

void InstallStopHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  // SIGHUP: the terminal was closed; the game saves as for any other stop.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &sa, nullptr);
  }
}

bool StopRequested() { return g_stop != 0; }

void RunGameLoop(Engine& engine, const WallClock& clock, const LoopOptions& options) {
  if (options.fast)
    RunFast(engine, clock, options);
  else
    RunRealTime(engine, clock, options);
}

}  // namespace clicker
