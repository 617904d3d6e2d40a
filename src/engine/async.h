#pragma once
// Asynchronous operations of the providers (backend, game services): each
// ends once, as completed (with its value), cancelled, or failed (with an
// error text), and always on the main thread, in phase 3 of a frame, never
// inside the call that started it.
//
//   Async<BackendUser> sign_in = engine().backend().SignInAnonymously();
//   sign_in.OnDone([](const AsyncResult<BackendUser>& r) { ... });
//   // or, in a routine:
//   AsyncResult<BackendUser> r = co_await engine().backend().SignInAnonymously();
//
// An operation belongs to its Async: dropping that (or the component or
// routine holding it) abandons the operation, and nothing of it runs later.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/http.h"
#include "engine/routine.h"

namespace clicker {

class Engine;

enum class AsyncStatus { Completed, Cancelled, Failed };

// The value of an operation that has none.
struct AsyncDone {};

template <class T>
struct AsyncResult {
  AsyncStatus status = AsyncStatus::Failed;
  std::string error;  // for Failed
  T value{};          // for Completed

  bool completed() const { return status == AsyncStatus::Completed; }

  static AsyncResult Done(T value) { return AsyncResult{AsyncStatus::Completed, {}, std::move(value)}; }
  static AsyncResult Fail(std::string error) { return AsyncResult{AsyncStatus::Failed, std::move(error), T{}}; }
  static AsyncResult Cancel() { return AsyncResult{AsyncStatus::Cancelled, {}, T{}}; }
};

namespace detail {
// The routine waiting on an operation, and the text of one never started.
void WakeWaiting(Engine* engine, uint64_t routine_id);
const std::string& AsyncNotStartedText();
void PostToEngine(Engine& engine, std::function<void()> work);
}  // namespace detail

// The provider's side of one operation. Main thread only.
template <class T>
class AsyncCall {
 public:
  explicit AsyncCall(Engine& engine) : engine_(engine) {}

  bool done() const { return done_; }
  const AsyncResult<T>& result() const { return result_; }

  // The request the operation waits on now, and any other work it holds
  // (an inner operation); dropped with the operation, so an abandoned
  // operation stops its transfer.
  HttpRequest request;
  std::shared_ptr<void> holds;

  // Ends the operation: wakes the routine that awaits it, runs the handler.
  // Later calls do nothing.
  void Complete(AsyncResult<T> result) {
    if (done_) return;
    done_ = true;
    result_ = std::move(result);
    detail::WakeWaiting(waiting_engine_, routine_id_);
    if (auto handler = std::move(on_done_)) handler(result_);
  }

  // Ends it in phase 3 of the next frame, for outcomes known at once: an
  // operation never ends inside the call that started it.
  void CompleteLater(AsyncResult<T> result) {
    std::weak_ptr<AsyncCall> self = weak_self_;
    detail::PostToEngine(engine_, [self, result = std::move(result)]() mutable {
      if (auto call = self.lock()) call->Complete(std::move(result));
    });
  }

  // For the provider's handlers, which must not keep the operation alive.
  std::weak_ptr<AsyncCall> weak() const { return weak_self_; }

  static std::shared_ptr<AsyncCall> Make(Engine& engine) {
    auto call = std::make_shared<AsyncCall>(engine);
    call->weak_self_ = call;
    return call;
  }

 private:
  template <class>
  friend class Async;
  Engine& engine_;
  std::weak_ptr<AsyncCall> weak_self_;
  bool done_ = false;
  AsyncResult<T> result_;
  Engine* waiting_engine_ = nullptr;
  uint64_t routine_id_ = 0;
  std::function<void(const AsyncResult<T>&)> on_done_;
};

template <class T>
class Async {
 public:
  Async() = default;
  explicit Async(std::shared_ptr<AsyncCall<T>> call) : call_(std::move(call)) {}
  Async(Async&&) noexcept = default;
  Async& operator=(Async&&) noexcept = default;
  Async(const Async&) = delete;
  Async& operator=(const Async&) = delete;

  // An empty Async (default-made or moved from) is never done.
  bool done() const { return call_ && call_->done_; }
  bool active() const { return call_ && !call_->done_; }
  // Valid once done.
  const AsyncResult<T>& result() const { return call_->result_; }

  // Runs once, on the main thread, when the operation ends (at once if it
  // already has). Dropped with the operation.
  void OnDone(std::function<void(const AsyncResult<T>&)> handler) {
    if (!call_) return;
    if (call_->done_) {
      handler(call_->result_);
      return;
    }
    call_->on_done_ = std::move(handler);
  }

  // Stops the work; the operation ends as cancelled in the next frame.
  void Cancel() {
    if (!active()) return;
    call_->request.Cancel();
    call_->holds.reset();
    call_->CompleteLater(AsyncResult<T>::Cancel());
  }

  // Abandons the operation: nothing of it runs later.
  void Drop() { call_.reset(); }

  // The result is copied out. An empty Async resumes at once, failed.
  struct Awaiter : ExternalWait {
    explicit Awaiter(std::shared_ptr<AsyncCall<T>> c) : call(std::move(c)) {}
    std::shared_ptr<AsyncCall<T>> call;
    bool await_ready() const noexcept { return !call || call->done_; }
    void OnSuspend(Engine& engine, uint64_t routine_id) override {
      call->waiting_engine_ = &engine;
      call->routine_id_ = routine_id;
    }
    AsyncResult<T> await_resume() const {
      if (call) return call->result_;
      return AsyncResult<T>::Fail(detail::AsyncNotStartedText());
    }
  };
  Awaiter operator co_await() const { return Awaiter(call_); }

 private:
  std::shared_ptr<AsyncCall<T>> call_;
};

// An operation that fails in the next frame, for a provider that knows at
// once that it cannot go ahead.
template <class T>
Async<T> FailLater(Engine& engine, std::string error) {
  auto call = AsyncCall<T>::Make(engine);
  call->CompleteLater(AsyncResult<T>::Fail(std::move(error)));
  return Async<T>(std::move(call));
}

// An operation that ends when `inner` does, with `map(inner's result)`.
// It holds `inner`: dropping it abandons both.
template <class To, class From, class Map>
Async<To> MapAsync(Engine& engine, Async<From> inner, Map map) {
  auto outer = AsyncCall<To>::Make(engine);
  auto held = std::make_shared<Async<From>>(std::move(inner));
  held->OnDone([weak = outer->weak(), map = std::move(map)](const AsyncResult<From>& result) {
    if (auto call = weak.lock()) call->Complete(map(result));
  });
  outer->holds = held;
  return Async<To>(std::move(outer));
}

}  // namespace clicker
