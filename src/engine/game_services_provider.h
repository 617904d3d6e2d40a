#pragma once
// The game services: initialising, an anonymous sign-in with its signed-in
// and sign-in-failed notifications, and the remote configuration (a fetch
// with user and app attributes, a fetch-completed notification, values read
// by key from what the last good fetch brought). Every operation and
// notification comes on the main thread (see engine/async.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/async.h"
#include "engine/notification.h"

namespace clicker {

// Attributes sent with a fetch, as names and texts.
using ConfigAttributes = std::vector<std::pair<std::string, std::string>>;

struct ConfigFetchResponse {
  enum class Status { Success, Failed };
  enum class Origin { None, Remote, Cached };  // what the configuration now holds
  Status status = Status::Failed;
  Origin origin = Origin::None;
  std::string error;  // for Failed
};

// Main thread only.
class GameServicesProvider {
 public:
  virtual ~GameServicesProvider() = default;

  virtual Async<AsyncDone> Initialize() = 0;

  // Raised before the sign-in that caused it ends.
  Notification<std::string> SignedIn;      // the player's id
  Notification<std::string> SignInFailed;  // why
  // Fails before Initialize has completed.
  virtual Async<AsyncDone> SignInAnonymously() = 0;
  // "" until signed in.
  virtual const std::string& PlayerId() const = 0;

  // Starts a fetch of the configuration; FetchCompleted is raised when it
  // ends, however it ends. A fetch asked for while one runs joins it.
  virtual void FetchConfigs(const ConfigAttributes& user, const ConfigAttributes& app) = 0;
  Notification<ConfigFetchResponse> FetchCompleted;
  // Values of the configuration held now; a key it holds no value of that
  // kind for gives `fallback`.
  virtual std::string GetJson(std::string_view key, std::string_view fallback) const = 0;
  virtual int GetInt(std::string_view key, int fallback) const = 0;
};

}  // namespace clicker
