// Placeholders until the online services are built: they only keep one
// instance of each and survive scene loads.
#include "online/app_remote_config.h"
#include "online/game_services.h"
#include "online/init_cloud.h"
#include "online/init_ip.h"
#include "platform/engine.h"
#include "platform/game_object.h"

namespace clicker {
namespace {

// Ends with `self` as the instance or its whole object destroyed, along with whatever else sits on
// that object. A repeated call by the holder passes the test and changes nothing; the result
// matters only to an Awake with more work to do.
template <class T>
bool TakeInstance(T& self) {
  if (T::Instance && T::Instance != &self) {
    self.engine().Destroy(self.gameObject());
    return false;
  }
  T::Instance = &self;
  self.gameObject().DontDestroyOnLoad();
  return true;
}

// A turned-away duplicate is destroyed while the first still holds Instance, so clearing it
// without this comparison would cut off the live service.
template <class T>
void DropInstance(T& self) {
  if (T::Instance == &self) T::Instance = nullptr;
}

}  // namespace

void InitIP::Awake() { TakeInstance(*this); }
void InitIP::OnDestroy() { DropInstance(*this); }
// The co_return is what makes an empty body a coroutine: callers get a real Routine that ends
// without waiting for anything.
Routine InitIP::SetCountry() { co_return; }
Routine InitIP::SetCountry2() { co_return; }
Routine InitIP::SetCountry3() { co_return; }
void InitIP::LoadAndSaveUserData() {}
void InitIP::FakeStart() {}

void AppRemoteConfig::Awake() { TakeInstance(*this); }
void AppRemoteConfig::OnDestroy() { DropInstance(*this); }
void AppRemoteConfig::FakeStart() {}
void AppRemoteConfig::CheckVersion() {}
void AppRemoteConfig::ApplyRemoteConfig() {}
void AppRemoteConfig::OpenUrlStorePage() {}

void InitCloud::Awake() { TakeInstance(*this); }
void InitCloud::Update() {}
void InitCloud::OnDestroy() { DropInstance(*this); }
void InitCloud::FakeStart() {}
void InitCloud::InitializeCloud() {}
void InitCloud::SignInUser() {}
void InitCloud::UpdateTimePlayed() {}
void InitCloud::Cloud_DestroyUser() {}

void GameServices::Awake() { TakeInstance(*this); }
void GameServices::OnDestroy() { DropInstance(*this); }
Routine GameServices::SignInAnonymously() { co_return; }

}  // namespace clicker
