/*
 * Keeps the handlers in an immutable list behind an atomic shared pointer, which Subscribe and
 * Unsubscribe replace and Raise reads once. A handler removed during a Raise may therefore still
 * be called by it.
 */
#include "localization/change_event.h"

#include <algorithm>

namespace clicker {

namespace {
constexpr ChangeEvent::Token kStarterToken = 0;  // the do-nothing handler's, never handed out
}

ChangeEvent::ChangeEvent() : list_(std::make_shared<const List>(List{{kStarterToken, [] {}}})) {}

ChangeEvent::Token ChangeEvent::Subscribe(Handler handler) {
  const Token token = next_token_.fetch_add(1, std::memory_order_relaxed);
  std::shared_ptr<const List> seen = list_.load();
  std::shared_ptr<const List> next;
  do {
    auto longer = std::make_shared<List>(*seen);
    // The handler is copied, not moved, because a failed exchange runs the loop again and needs it
    // intact.
    longer->push_back({token, handler});
    next = std::move(longer);
  } while (!list_.compare_exchange_weak(seen, next));
  return token;
}

bool ChangeEvent::Unsubscribe(Token token) {
  if (token == kStarterToken) return false;
  std::shared_ptr<const List> seen = list_.load();
  std::shared_ptr<const List> next;
  do {
    auto found = std::find_if(seen->begin(), seen->end(), [token](const Entry& e) { return e.token == token; });
    if (found == seen->end()) return false;
    auto shorter = std::make_shared<List>(seen->begin(), found);
    shorter->insert(shorter->end(), found + 1, seen->end());
    next = std::move(shorter);
  } while (!list_.compare_exchange_weak(seen, next));
  return true;
}

void ChangeEvent::Raise() const {
  const std::shared_ptr<const List> handlers = list_.load();
  for (const Entry& e : *handlers) e.handler();
}

// Counts the starter too: a new event reports 1.
size_t ChangeEvent::HandlerCount() const { return list_.load()->size(); }

}  // namespace clicker
