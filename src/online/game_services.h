#pragma once
// Initialises the game services and signs in anonymously, once per run, as
// soon as it is created. Nothing waits for it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/async.h"
#include "engine/component.h"
#include "engine/engine_static.h"
#include "engine/routine.h"

namespace clicker {

class GameServicesProvider;

class GameServices : public Component {
 public:
  static inline EngineStatic<GameServices*> Instance;

  void Awake() override;
  void OnDestroy() override;

  // Subscribes the signed-in and sign-in-failed log handlers (again, on a
  // second call) and starts the anonymous sign-in; ends with it.
  Async<AsyncDone> SignInAnonymously();

 private:
  Routine StartUp();

  GameServicesProvider* services_ = nullptr;
  // Made once, subscribed by every SignInAnonymously.
  std::function<void(const std::string&)> signed_in_;
  std::function<void(const std::string&)> sign_in_failed_;
  std::vector<uint64_t> signed_in_subscriptions_;
  std::vector<uint64_t> failed_subscriptions_;
};

}  // namespace clicker
