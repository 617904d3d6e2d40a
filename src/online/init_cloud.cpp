#include "online/init_cloud.h"

#include "base/log.h"
#include "engine/single_instance.h"
#include "engine/ui/text.h"
#include "store/store.h"
#include "text/texts.h"
#include "text/utf8.h"
#include "ui/localized_texts.h"

namespace clicker {

namespace {

// The id as the label shows it: its first nine characters (UTF-8 aware,
// though ids are letters and digits).
std::string ShortId(const std::string& id) { return std::string(utf8::Prefix(id, 9)); }

}  // namespace

void InitCloud::Awake() { TakeInstance(*this, InstanceLife::SurvivesSceneLoads); }

void InitCloud::OnDestroy() {
  CancelInvoke(&InitCloud::UpdateTimePlayed);
  dependency_check_.Drop();
  sign_in_.Drop();
  deletion_.Drop();
  DropInstance(*this);
}

void InitCloud::Update() {
  if (!BDestroyUser) return;
  Cloud_DestroyUser();
  BDestroyUser = false;
}

void InitCloud::FakeStart() {
  Log::Info(texts::CloudStarting());
  dependency_check_ = engine().backend().CheckAndFixDependencies();
  dependency_check_.OnDone([this](const AsyncResult<DependencyStatus>& r) { DependenciesChecked(r); });
  // Counted whether or not the sign-in succeeds.
  InvokeRepeating(&InitCloud::UpdateTimePlayed, 1, 1);
}

void InitCloud::DependenciesChecked(const AsyncResult<DependencyStatus>& result) {
  // A check that could not run found nothing available.
  dependencyStatus = result.completed() ? result.value : DependencyStatus::UnavailableOther;
  if (dependencyStatus != DependencyStatus::Available) {
    Log::Error(texts::CloudDependencyError() + DependencyStatusName(dependencyStatus));
    return;
  }
  InitializeCloud();
}

void InitCloud::InitializeCloud() {
  Log::Info(texts::CloudInitializing());
  CloudAuth = &engine().backend();
  Database = &CloudAuth->DefaultDatabase();
  SignInUser();
}

void InitCloud::SignInUser() {
  if (!CloudAuth) return;
  sign_in_ = CloudAuth->SignInAnonymously();
  sign_in_.OnDone([this](const AsyncResult<BackendUser>& r) { SignInDone(r); });
}

void InitCloud::SignInDone(const AsyncResult<BackendUser>& result) {
  if (result.status == AsyncStatus::Cancelled) {
    Log::Error(texts::CloudSignInCancelled());
    return;
  }
  if (result.status == AsyncStatus::Failed) {
    Log::Error(texts::CloudSignInFailed() + result.error);
    return;
  }
  CloudUser = result.value;
  if (UserID) {
    const std::string id = ShortId(CloudUser->UserId);
    UserID->text = LocalizedTexts::Format(texts::ScreenKeyUserId, texts::CloudUserIdLabel() + id, id);
  }
  Store& store = Prefs();
  // The first handled sign-in of this installation is remembered for good.
  if (store.GetInt(texts::KeyCloudSignedIn(), 0) == 0) {
    if (store.GetString(texts::KeyCloudUserId(), "").empty())
      store.SetString(texts::KeyCloudUserId(), CloudUser->UserId);
    store.SetInt(texts::KeyCloudSignedIn(), 1);
  }
  Log::Info(texts::CloudSignedInLine(CloudUser->DisplayName, CloudUser->UserId));
}

void InitCloud::UpdateTimePlayed() {
  // Like every stored counter, they stop at the largest int.
  AddSaturating(Prefs(), texts::KeyTimePlayed());
  AddSaturating(Prefs(), texts::KeyTimePlayedTotal());
}

void InitCloud::Cloud_DestroyUser() {
  if (!CloudUser || !CloudAuth) return;
  deletion_ = CloudAuth->DeleteUser(*CloudUser);
  deletion_.OnDone([this](const AsyncResult<AsyncDone>& r) { DeletionDone(r); });
}

void InitCloud::DeletionDone(const AsyncResult<AsyncDone>& result) {
  if (result.status == AsyncStatus::Cancelled) {
    Log::Error(texts::CloudDeleteCancelled());
    return;
  }
  if (result.status == AsyncStatus::Failed) {
    Log::Error(texts::CloudDeleteFailed() + result.error);
    return;
  }
  CloudUser.reset();
  // The whole save, not only this account's keys; written at once, since
  // the game ends here, and not counted into again.
  CancelInvoke(&InitCloud::UpdateTimePlayed);
  Store& store = Prefs();
  store.DeleteAll();
  store.Flush();
  Log::Info(texts::CloudUserDeleted());
  engine().Quit();
}

}  // namespace clicker
