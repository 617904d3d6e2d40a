#pragma once
// HTTP for game code: GET, URL-encoded form POST and POST of a body of
// any type (JSON), finished on the main
// thread in phase 3 of a frame (see engine.h), never inside the call that
// started them.
//
//   Routine Check() {
//     HttpResponse r = co_await engine().http().Get(url);
//     if (r.ok()) ...
//   }
//
// A request belongs to its HttpRequest: dropping that (or the routine or
// component holding it) stops the transfer, and nothing of it runs later.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/routine.h"

namespace clicker {

class Engine;
class Http;

enum class HttpResult {
  Success,          // an answer with a status below 400 (304 included)
  ConnectionError,  // no usable answer: refused, TLS refused, safety limit, body too large
  ProtocolError,    // the server answered with a status of 400 or more
};

// Names and values in order; names compare in any case (Header()).
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
using HttpFields = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  HttpResult result = HttpResult::ConnectionError;
  int status = 0;     // 0 when no answer came (and for file:// URLs)
  std::string error;  // empty on success
  std::string body;
  HttpHeaders headers;  // of the final answer after redirects

  bool ok() const { return result == HttpResult::Success; }
  // The first header of that name, any case; empty when absent.
  std::string_view Header(std::string_view name) const;
};

// Shared by a request and the provider that runs it. Main thread only.
class HttpCall {
 public:
  HttpCall(Http* provider, uint64_t id) : provider_(provider), id_(id) {}
  uint64_t id() const { return id_; }
  bool done() const { return done_; }
  // The provider's word that the transfer ended: wakes the waiting routine
  // (it resumes in phase 6 of this frame) and runs the handler.
  void Complete(HttpResponse response);
  // The provider is going away: a later drop of the request leaves it alone.
  void Detach() { provider_ = nullptr; }

 private:
  friend class HttpRequest;
  Http* provider_;
  uint64_t id_;
  bool done_ = false;
  HttpResponse response_;
  Engine* engine_ = nullptr;  // of the waiting routine
  uint64_t routine_id_ = 0;
  std::function<void(const HttpResponse&)> on_done_;
};

class HttpRequest {
 public:
  HttpRequest() = default;
  explicit HttpRequest(std::shared_ptr<HttpCall> call) : call_(std::move(call)) {}
  HttpRequest(HttpRequest&&) noexcept = default;
  HttpRequest& operator=(HttpRequest&& other) noexcept;
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;
  ~HttpRequest() { Cancel(); }

  // An empty request (default-made, moved from or cancelled) is never done.
  bool done() const { return call_ && call_->done_; }
  bool active() const { return call_ && !call_->done_; }
  // Valid once done.
  const HttpResponse& response() const { return call_->response_; }
  // Runs once, in phase 3, when the request finishes (at once if it already
  // has). Dropped with the request.
  void OnDone(std::function<void(const HttpResponse&)> handler);
  // Stops the transfer; nothing of it runs afterwards.
  void Cancel();

  // The response is copied out, so it outlives a request that was a
  // temporary of the co_await expression. An empty request resumes at once
  // with a connection error.
  struct Awaiter : ExternalWait {
    explicit Awaiter(std::shared_ptr<HttpCall> c) : call(std::move(c)) {}
    std::shared_ptr<HttpCall> call;
    bool await_ready() const noexcept { return !call || call->done_; }
    void OnSuspend(Engine& engine, uint64_t routine_id) override;
    HttpResponse await_resume() const;
  };
  Awaiter operator co_await() const { return Awaiter(call_); }

 private:
  std::shared_ptr<HttpCall> call_;
};

// Every request ends within this much time; past it, a connection error. A
// request that never ends would hold a transfer and a routine for the whole
// run.
inline constexpr int64_t kHttpSafetyLimitMs = 60'000;
// Longer bodies end the request with a connection error.
inline constexpr size_t kHttpMaxBodyBytes = 1 << 20;

// Main thread only. Outlives every request it made.
class Http {
 public:
  virtual ~Http() = default;

  virtual HttpRequest Get(std::string url, HttpHeaders headers = {}) = 0;
  // Fields are URL-encoded and sent in the given order.
  virtual HttpRequest PostForm(std::string url, HttpFields fields) = 0;
  // The body sent as it is, under that Content-Type ("application/json").
  virtual HttpRequest Post(std::string url, std::string content_type, std::string body) = 0;

  // Requests started and not yet finished or dropped.
  virtual size_t InFlight() const = 0;
  // Called by the engine in phase 3: moves transfers on and finishes those
  // that ended. Next to nothing when none is in flight.
  virtual void Poll() = 0;
  // For a loop with nothing else to do while requests are in flight (a fast
  // run, a test): waits until a transfer has news for the next Poll (true)
  // or `max_ms` passed (false). A transfer that already ended and only waits
  // for that Poll is news: the loop goes on at once instead of waiting out
  // the time. False at once with nothing in flight.
  virtual bool Wait(int max_ms) = 0;

 protected:
  friend class HttpRequest;
  // A caller dropped a request before it finished.
  virtual void Cancel(HttpCall& call) = 0;
};

}  // namespace clicker
