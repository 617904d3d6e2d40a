#pragma once
// A provider's notification that game code subscribes to and unsubscribes
// from (the game services' signed-in and fetch-completed notifications).
// Main thread only. A handler may subscribe or unsubscribe, itself
// included, while the notification is raised: a handler added then first
// hears the next one, a handler removed then is not called.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace clicker {

template <class... Args>
class Notification {
 public:
  using Handler = std::function<void(const Args&...)>;

  // Returns the subscription's id, for Unsubscribe; never 0.
  uint64_t Subscribe(Handler handler) {
    const uint64_t id = next_id_++;
    handlers_.push_back(std::make_shared<Entry>(Entry{id, std::move(handler)}));
    return id;
  }
  void Unsubscribe(uint64_t id) {
    for (auto& entry : handlers_)
      if (entry->id == id) entry->id = 0;
    if (raising_ == 0) Sweep();
  }
  size_t size() const {
    return static_cast<size_t>(
        std::count_if(handlers_.begin(), handlers_.end(), [](const auto& e) { return e->id != 0; }));
  }

  void Raise(const Args&... args) {
    ++raising_;
    // Those subscribed when it was raised; a walk over a copy, so handlers
    // may change the list.
    const auto snapshot = handlers_;
    for (const auto& entry : snapshot)
      if (entry->id != 0) entry->handler(args...);
    if (--raising_ == 0) Sweep();
  }

 private:
  struct Entry {
    uint64_t id;
    Handler handler;
  };
  void Sweep() {
    handlers_.erase(std::remove_if(handlers_.begin(), handlers_.end(), [](const auto& e) { return e->id == 0; }),
                    handlers_.end());
  }

  std::vector<std::shared_ptr<Entry>> handlers_;
  uint64_t next_id_ = 1;
  int raising_ = 0;
};

}  // namespace clicker
