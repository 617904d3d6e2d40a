#pragma once
// The mobile backend: what the game uses of it and no more. A dependency
// check, an anonymous account (user id and display name) that a second run
// finds again, deleting that account, a database handle, and analytics.
// Every operation ends on the main thread (see engine/async.h).
#include <string>
#include <string_view>

#include "engine/async.h"

namespace clicker {

class Analytics;

// What the dependency check found; only Available lets sign-in go on.
enum class DependencyStatus {
  Available,
  UnavailableDisabled,
  UnavailableInvalid,
  UnavailableMissing,
  UnavailablePermission,
  UnavailableUpdating,
  UnavailableUpdaterequired,
  UnavailableOther,
};
// "Available", "UnavailableInvalid", ...: for log lines.
const std::string& DependencyStatusName(DependencyStatus status);

struct BackendUser {
  std::string UserId;
  std::string DisplayName;  // empty for an anonymous account
};

// The realtime database's handle. The game takes it and uses nothing of it
// yet, so it only names the backend it belongs to.
struct BackendDatabase {
  std::string url;
};

// Main thread only.
class Backend {
 public:
  virtual ~Backend() = default;

  virtual Async<DependencyStatus> CheckAndFixDependencies() = 0;

  // Signs in with the account this installation has, or makes one.
  virtual Async<BackendUser> SignInAnonymously() = 0;
  // The signed-in user; null until a sign-in completed.
  virtual const BackendUser* CurrentUser() const = 0;
  // Deletes the account for good; the next sign-in makes a new one.
  virtual Async<AsyncDone> DeleteUser(const BackendUser& user) = 0;

  virtual const BackendDatabase& DefaultDatabase() const = 0;
  // The analytics events the game sends (the engine's own, Engine::analytics()).
  virtual Analytics& analytics() = 0;
};

}  // namespace clicker
