#pragma once
// An event of handlers without arguments that any thread may subscribe to.
// A change never locks: it reads the handler list, builds the longer or the
// shorter copy and installs it with a compare-and-swap against the list it
// read, starting again when another change came in between. Lists are never
// changed once installed, so a Raise walks the list it started with.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace clicker {

class ChangeEvent {
 public:
  using Handler = std::function<void()>;
  using Token = uint64_t;  // names one subscription

  // Holds one handler that does nothing, so a Raise never finds it empty.
  ChangeEvent();
  ChangeEvent(const ChangeEvent&) = delete;
  ChangeEvent& operator=(const ChangeEvent&) = delete;

  Token Subscribe(Handler handler);
  // False when the token is not subscribed (any more).
  bool Unsubscribe(Token token);
  void Raise() const;
  size_t HandlerCount() const;

 private:
  struct Entry {
    Token token;
    Handler handler;
  };
  using List = std::vector<Entry>;

  std::atomic<std::shared_ptr<const List>> list_;
  std::atomic<Token> next_token_{1};
};

}  // namespace clicker
