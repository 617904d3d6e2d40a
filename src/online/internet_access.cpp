/*
 * Decides whether the game is online by probing a list of addresses, and starts the online
 * services and the scene change on the first success. With NormalMode set, Start schedules
 * repeated checks whose result reaches OnTestResult; without it the services start at once,
 * unprobed. An offline result stops the checks and shows the popup, and LoadSceneAgain schedules
 * them again.
 */
#include "online/internet_access.h"

#include "base/log.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/http.h"
#include "engine/ui/animation.h"
#include "online/app_remote_config.h"
#include "online/init_cloud.h"
#include "online/init_ip.h"
#include "online/scene_transition.h"
#include "online/transition.h"
#include "text/texts.h"

namespace clicker {

void InternetAccess::Start() {
  if (Instance) {
    // A gate from an earlier scene runs the show; this one leaves with its popups.
    engine().Destroy(gameObject());
    return;
  }
  Instance = this;
  // LoadSceneDelay still has to hide the loading popup after it has started the scene change, so
  // the gate must outlive its scene.
  gameObject().DontDestroyOnLoad();
  if (NormalMode)
    InvokeRepeating(&InternetAccess::CheckInternet, 0, checkPeriod);
  else
    InitOtherScripts();
}

void InternetAccess::OnDestroy() {
  CancelInvoke(&InternetAccess::CheckInternet);
  // A duplicate gate destroyed by Start also comes through here and must not clear the pointer to
  // the one that stays.
  if (Instance == this) Instance = nullptr;
}

void InternetAccess::CheckInternet() {
  StartRoutine(TestConnection([this](bool online) { OnTestResult(online); }));
}

Routine InternetAccess::TestConnection(std::function<void(bool)> callback) {
  // Taken now: the run goes on even if the gate is gone (a payout's check).
  const std::vector<std::string> addresses = uris;
  Engine& e = engine();
  // Tried in order until one answers well. The callback gets false only after all have failed, or
  // at once when the list is empty.
  for (const std::string& uri : addresses) {
    HttpResponse response = co_await e.http().Get(uri);
    // Used for the log line only; response.ok() makes the decision, so a server that answers with
    // an error still sends the loop on to the next address.
    const bool network_error = response.result == HttpResult::ConnectionError;
    Log::Info(texts::GateProbe(uri, network_error ? texts::GateYes() : texts::GateNo()));
    if (response.ok()) {
      callback(true);
      co_return;
    }
    Log::Warning(texts::GateProbeFailed(uri, response.error));
  }
  callback(false);
}

void InternetAccess::OnTestResult(bool online) {
  // Said once when the popup comes and once when it goes, for operators and tests.
  const bool was_offline = PopupNoInternet && PopupNoInternet->activeSelf();
  if (online) {
    if (was_offline) Log::Info(texts::GateOnlineAgain());
    if (PopupNoInternet) PopupNoInternet->SetActive(false);
    Internet = true;
    // Init is never reset here, so a connection lost and regained does not start the services a
    // second time.
    if (!Init) {
      Init = true;
      InitOtherScripts();
    }
    return;
  }
  if (PopupNoInternet && !was_offline) Log::Warning(texts::GateOffline());
  if (PopupNoInternet) PopupNoInternet->SetActive(true);
  Internet = false;
  if (Button) Button->SetActive(true);
  // No further probe is scheduled from here on; the button shown above is there for the player to
  // ask for one.
  CancelInvoke(&InternetAccess::CheckInternet);
}

void InternetAccess::LoadSceneAgain() {
  if (Button) Button->SetActive(false);
  // The first retry comes after retryPeriod, not at once, and later checks keep that interval
  // instead of going back to checkPeriod.
  InvokeRepeating(&InternetAccess::CheckInternet, retryPeriod, retryPeriod);
}

void InternetAccess::InitOtherScripts() {
  Log::Info(texts::GateStartingServices());
  // None of them waits for another, nor the scene change for any of them.
  if (InitIP* ip = InitIP::Instance) ip->StartRoutine(ip->SetCountry());
  // Each service is skipped when its component does not exist.
  if (AppRemoteConfig* config = AppRemoteConfig::Instance) config->FakeStart();
  if (InitCloud* cloud = InitCloud::Instance) cloud->FakeStart();
  StartRoutine(LoadSceneDelay());
}

Routine InternetAccess::LoadSceneDelay() {
  co_await WaitForSeconds{kFadeDelay};
  if (PoppupLoading) {
    // Children 1 and 2 have their animators switched off before the transition begins; a missing
    // child or animator is passed over.
    for (int child : {1, 2})
      if (GameObject* obj = PoppupLoading->GetChild(child))
        if (auto* animator = obj->GetComponent<Animator>()) animator->SetEnabled(false);
  }
  // Without a SceneTransition on this object no level is loaded, but the popup is still hidden
  // below.
  if (auto* fade = gameObject().GetComponent<SceneTransition>())
    Transition::LoadLevel(engine(), fade->scene, fade->duration, fade->color);
  co_await WaitForSecondsRealtime{kLoadingShown};
  if (PoppupLoading) PoppupLoading->SetActive(false);
}

}  // namespace clicker
