#pragma once
// The start scene: the start screen, the connectivity gate with its popups
// (loading, no internet with its retry button, update), and the online
// services. The gate's object, with every popup under it, and the services
// survive the change to the game scene; the popups are drawn over it.
#include <string>

#include "engine/engine.h"
#include "scenes/online_services.h"
#include "settings/settings.h"

namespace clicker {

class Button;
class InternetAccess;
class SceneTransition;
class Text;

struct StartSceneOptions {
  Settings settings;       // the connectivity addresses and the services' settings
  bool normalMode = true;  // false: the gate starts the game at once, untested
};

struct StartSceneRefs {
  GameObject* canvas = nullptr;  // the start screen; goes with the scene
  InternetAccess* gate = nullptr;
  SceneTransition* transition = nullptr;
  GameObject* loadingPopup = nullptr;
  GameObject* noInternetPopup = nullptr;
  GameObject* retryButton = nullptr;
  GameObject* updatePanel = nullptr;
  Button* updateButton = nullptr;
  OnlineServiceViews views;
  OnlineServiceRefs services;
};

// The gate's canvas sits over every scene, under the fade's.
inline constexpr int kGateSortingOrder = 2;

StartSceneRefs BuildStartScene(Engine& engine, const StartSceneOptions& options = {});

// Registers the start scene (index 0). Returns its references, filled again
// each time the engine builds it and valid as long as the engine.
const StartSceneRefs& RegisterStartScene(Engine& engine, StartSceneOptions options = {});

}  // namespace clicker
