#pragma once
// The installation's anonymous account with the mobile backend, its short
// id on screen, and the two play-time counters (one each second). Deleting
// the account wipes the save and quits. Started by the connectivity gate.
#include <optional>

#include "engine/async.h"
#include "engine/backend.h"
#include "engine/component.h"
#include "engine/engine_static.h"

namespace clicker {

class Text;

class InitCloud : public Component {
 public:
  static inline EngineStatic<InitCloud*> Instance;
  Text* UserID = nullptr;
  // Set by a tool or a button: the account is deleted on the next frame.
  bool BDestroyUser = false;
  const BackendDatabase* Database = nullptr;  // taken at sign-in, not used yet
  DependencyStatus dependencyStatus = DependencyStatus::UnavailableOther;
  Backend* CloudAuth = nullptr;
  std::optional<BackendUser> CloudUser;  // empty until a sign-in completed

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  void FakeStart();
  void InitializeCloud();
  void SignInUser();
  void UpdateTimePlayed();
  void Cloud_DestroyUser();
  void Cloud_Event_Save_Data() {}
  void Cloud_Event_Save_Data_First() {}

 private:
  void DependenciesChecked(const AsyncResult<DependencyStatus>& result);
  void SignInDone(const AsyncResult<BackendUser>& result);
  void DeletionDone(const AsyncResult<AsyncDone>& result);

  // Each dies with this component, and its handler with it.
  Async<DependencyStatus> dependency_check_;
  Async<BackendUser> sign_in_;
  Async<AsyncDone> deletion_;
};

}  // namespace clicker
