#pragma once
// The installation's anonymous account with the mobile backend, its short
// id on screen, and the two play-time counters (one each second). Deleting
// the account wipes the save and quits. Started by the connectivity gate.
#include "platform/component.h"
#include "platform/engine_static.h"

namespace clicker {

class Text;

class InitCloud : public Component {
 public:
  static inline EngineStatic<InitCloud*> Instance;
  Text* UserID = nullptr;
  // Set by a tool or a button: the account is deleted on the next frame.
  bool BDestroyUser = false;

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
};

}  // namespace clicker
