#pragma once
// The connectivity gate of the start scene. It keeps the player on the
// start screen until one of `uris` answers, then starts the online services
// and fades into the game scene; it lives on for the whole run, testing the
// connection every 5 s in every scene and showing its no-internet popup
// whenever a test fails, until the player retries.
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/engine_static.h"
#include "engine/routine.h"

namespace clicker {

class GameObject;

class InternetAccess : public Component {
 public:
  // The live gate, set when it starts.
  static inline EngineStatic<InternetAccess*> Instance;
  // The latest result of the repeating check (true: online).
  static inline EngineStatic<bool> Internet;

  GameObject* PopupNoInternet = nullptr;  // hidden at start
  GameObject* PoppupLoading = nullptr;    // shown at start; children 1 and 2 carry animators
  GameObject* Button = nullptr;           // the retry button; its press calls LoadSceneAgain
  std::vector<std::string> uris;          // tried in order by TestConnection
  bool Init = false;                      // the start-up sequence has run
  bool NormalMode = true;                 // false: start at once, never test
  double checkPeriod = kCheckPeriod;      // between tests while online (connectivity_check_seconds)
  double retryPeriod = kRetryPeriod;      // between tests after a retry (connectivity_retry_seconds)

  void Start() override;
  void OnDestroy() override;

  // One test with the gate's own result handler.
  void CheckInternet();
  // Reports exactly once per run: true as soon as one address answers with
  // success, false once every address has failed (at once without any).
  // The caller starts it on a component of its choice.
  Routine TestConnection(std::function<void(bool)> callback);
  // Starts the online services and the change to the game scene.
  void InitOtherScripts();
  Routine LoadSceneDelay();
  // The retry button.
  void LoadSceneAgain();

  static constexpr double kCheckPeriod = 5;
  static constexpr double kRetryPeriod = 3;
  static constexpr double kFadeDelay = 1.5;   // game time, from the first success
  static constexpr double kLoadingShown = 2;  // real time, from the start of the fade

 private:
  void OnTestResult(bool online);
};

}  // namespace clicker
