#pragma once
// Step-wise routines: C++20 coroutines run by the engine on the main thread.
//
//   Routine Blink() { co_await WaitForSeconds{0.5}; ... }
//   StartRoutine(Blink());
//
// A routine belongs to a component; it is dropped, never resumed, once that
// component dies or its object is deactivated.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace clicker {

class Engine;

enum class WaitKind { None, GameTime, RealTime, EndOfFrame, NextFrame, Until, External };

class Routine {
 public:
  struct promise_type {
    Engine* engine = nullptr;
    uint64_t id = 0;
    WaitKind wait = WaitKind::None;
    int64_t due_us = 0;
    uint64_t frame = 0;  // frame in which the wait began (NextFrame)
    bool woken = false;  // External waits
    std::function<bool()> until;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    // Kept for the engine to rethrow once the step has ended, so a routine's
    // failure (a damaged save, say) reaches the loop like any callback's.
    std::exception_ptr error;
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }

  // The engine takes the coroutine over.
  Handle Release() { return std::exchange(handle_, {}); }

 private:
  Handle handle_;
};

namespace detail {
int64_t GameTimeUs(const Engine& e);
int64_t RealTimeUs(const Engine& e);
uint64_t FrameCount(const Engine& e);
inline int64_t SecondsToUs(double s) { return s <= 0 ? 0 : static_cast<int64_t>(s * 1e6 + 0.5); }
}  // namespace detail

// Waits this many seconds of game time (scaled, paused with the game).
struct WaitForSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = WaitKind::GameTime;
    p.due_us = detail::GameTimeUs(*p.engine) + detail::SecondsToUs(seconds);
  }
  void await_resume() const noexcept {}
};

// Waits this many seconds of real time.
struct WaitForSecondsRealtime {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = WaitKind::RealTime;
    p.due_us = detail::RealTimeUs(*p.engine) + detail::SecondsToUs(seconds);
  }
  void await_resume() const noexcept {}
};

// Resumes after this frame has been drawn.
struct WaitForEndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = WaitKind::EndOfFrame; }
  void await_resume() const noexcept {}
};

// Resumes in the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = WaitKind::NextFrame;
    p.frame = detail::FrameCount(*p.engine);
  }
  void await_resume() const noexcept {}
};

// Resumes in the first frame where the condition holds (checked once a frame).
struct WaitUntil {
  std::function<bool()> condition;
  bool await_ready() const { return condition(); }
  void await_suspend(Routine::Handle h) {
    auto& p = h.promise();
    p.wait = WaitKind::Until;
    p.until = std::move(condition);
  }
  void await_resume() const noexcept {}
};

// Base for awaiters completed from outside (HTTP and the like): on suspend it
// hands out the routine id; Engine::WakeRoutine(id) resumes it in the next
// timer phase. Waking a routine that died is a no-op.
struct ExternalWait {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) {
    auto& p = h.promise();
    p.wait = WaitKind::External;
    p.woken = false;
    OnSuspend(*p.engine, p.id);
  }
  virtual void OnSuspend(Engine& engine, uint64_t routine_id) = 0;
  virtual ~ExternalWait() = default;
};

}  // namespace clicker
