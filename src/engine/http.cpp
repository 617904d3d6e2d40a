/*
 * Carries a transfer's result from the provider to whoever waits for it. The request and the
 * provider share one call object: completing it stores the response, wakes the suspended routine
 * and then runs the handler, while cancelling cuts those links before the provider is told to
 * stop. A response that came before anyone asked stays in the call and is handed over at once.
 */
#include "engine/http.h"

#include <algorithm>
#include <cctype>

#include "engine/engine.h"
#include "text/texts.h"

namespace clicker {

namespace {
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

// The view points into this response's headers, so it must not outlive them.
std::string_view HttpResponse::Header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (SameName(n, name)) return v;
  return {};
}

void HttpCall::Complete(HttpResponse response) {
  if (done_) return;
  done_ = true;
  provider_ = nullptr;
  response_ = std::move(response);
  // Id 0 means that no routine is waiting.
  if (engine_ && routine_id_) engine_->WakeRoutine(routine_id_);
  // The handler may drop the request that holds this call; the provider
  // keeps its own reference until this returns.
  if (auto handler = std::move(on_done_)) handler(response_);
}

HttpRequest& HttpRequest::operator=(HttpRequest&& other) noexcept {
  if (this != &other) {
    Cancel();
    call_ = std::move(other.call_);
  }
  return *this;
}

void HttpRequest::OnDone(std::function<void(const HttpResponse&)> handler) {
  if (!call_) return;
  if (call_->done_) {
    handler(call_->response_);
    return;
  }
  call_->on_done_ = std::move(handler);
}

void HttpRequest::Cancel() {
  if (!call_) return;
  // Emptying call_ first makes a repeated Cancel return at once; the local reference keeps the
  // call alive while the provider handles it.
  auto call = std::move(call_);
  call->on_done_ = nullptr;
  call->engine_ = nullptr;
  if (!call->done_ && call->provider_) call->provider_->Cancel(*call);
}

void HttpRequest::Awaiter::OnSuspend(Engine& engine, uint64_t routine_id) {
  call->engine_ = &engine;
  call->routine_id_ = routine_id;
}

HttpResponse HttpRequest::Awaiter::await_resume() const {
  if (call) return call->response_;
  HttpResponse none;
  none.error = texts::HttpNotStarted();
  return none;
}

}  // namespace clicker
