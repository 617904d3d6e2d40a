/*
 * Answers the game's backend calls by handing account work to an OpsAccount of kind kBackend and
 * turning its results into the engine's backend types. A sign-in result passes through MapAsync,
 * which also stores the user in user_, and a deletion clears it again. Handlers reach the object
 * through a weak pointer to self_, so a result that arrives after the backend is gone is still
 * passed on but touches no member.
 */
#include "services/ops_backend.h"

#include <filesystem>

#include "base/url.h"
#include "engine/engine.h"
#include "settings/settings.h"
#include "text/texts.h"

namespace clicker {

const std::string& DependencyStatusName(DependencyStatus status) {
  switch (status) {
    case DependencyStatus::Available: return texts::DependencyAvailable();
    case DependencyStatus::UnavailableDisabled: return texts::DependencyUnavailableDisabled();
    case DependencyStatus::UnavailableInvalid: return texts::DependencyUnavailableInvalid();
    case DependencyStatus::UnavailableMissing: return texts::DependencyUnavailableMissing();
    case DependencyStatus::UnavailablePermission: return texts::DependencyUnavailablePermission();
    case DependencyStatus::UnavailableUpdating: return texts::DependencyUnavailableUpdating();
    case DependencyStatus::UnavailableUpdaterequired: return texts::DependencyUnavailableUpdaterequired();
    case DependencyStatus::UnavailableOther: break;
  }
  // UnavailableOther and a value outside the enumerators both end here, so a name always comes
  // back.
  return texts::DependencyUnavailableOther();
}

OpsBackendOptions OpsBackendOptions::Defaults() { return OpsBackendOptions{Settings{}.accounts_url, ""}; }

OpsBackendOptions OpsBackendOptions::FromSettings(const Settings& settings) {
  return OpsBackendOptions{settings.accounts_url,
                           (std::filesystem::path(settings.data_dir) / texts::BackendCredentialsFile()).string()};
}

// The options parameter is moved from first, so account_ and database_ read options_; that member
// must stay declared before them.
OpsBackend::OpsBackend(Engine& engine, OpsBackendOptions options)
    : engine_(engine),
      options_(std::move(options)),
      account_(engine,
               OpsAccountOptions{options_.accounts_url, protocol::AccountKind::kBackend, options_.credentials_file}),
      database_{options_.accounts_url},
      self_(std::make_shared<OpsBackend*>(this)) {}

Async<DependencyStatus> OpsBackend::CheckAndFixDependencies() {
  auto call = AsyncCall<DependencyStatus>::Make(engine_);
  // Only CredentialsReadable needs this text; the caller learns the kind of problem from the
  // status alone.
  std::string error;
  DependencyStatus status = DependencyStatus::Available;
  // The address is tested first, so when both are bad the answer is UnavailableInvalid.
  if (!IsAcceptedUrl(options_.accounts_url)) {
    status = DependencyStatus::UnavailableInvalid;
  } else if (!account_.CredentialsReadable(error)) {
    status = DependencyStatus::UnavailablePermission;
  }
  // The check itself ran; what it found is its value.
  call->CompleteLater(AsyncResult<DependencyStatus>::Done(status));
  return Async<DependencyStatus>(std::move(call));
}

Async<BackendUser> OpsBackend::SignInAnonymously() {
  return MapAsync<BackendUser>(engine_, account_.SignIn(),
                               [self = std::weak_ptr(self_)](const AsyncResult<OpsAccountUser>& r) {
                                 // Status and error are copied as they are, so a failed or
                                 // cancelled sign-in keeps its reason and has an empty user.
                                 AsyncResult<BackendUser> out{r.status, r.error, {}};
                                 if (!r.completed()) return out;
                                 out.value = BackendUser{r.value.id, r.value.display_name};
                                 if (auto me = self.lock()) (*me)->user_ = out.value;
                                 return out;
                               });
}

Async<AsyncDone> OpsBackend::DeleteUser(const BackendUser& user) {
  // The id is captured by copy, because the caller may pass the very user that CurrentUser points
  // to, which is user_ itself.
  return MapAsync<AsyncDone>(engine_, account_.Delete(),
                             [self = std::weak_ptr(self_), id = user.UserId](const AsyncResult<AsyncDone>& r) {
                               // The deletion acts on the account kept by account_; the id only
                               // decides whether user_ is cleared. A failed deletion leaves user_
                               // alone.
                               if (auto me = self.lock(); me && r.completed() && (*me)->user_.UserId == id) {
                                 (*me)->user_ = {};
                               }
                               return r;
                             });
}

Analytics& OpsBackend::analytics() { return engine_.analytics(); }

}  // namespace clicker
