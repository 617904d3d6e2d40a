#pragma once
// The online service components of the start scene, each on an object of
// its own that survives scene loads: InitIP, AppRemoteConfig, InitCloud and
// GameServices. The start scene builds the views they write to and hands
// them over. The addresses and the assets folder come from the settings;
// the providers they talk through (backend, game services, store page) are
// the engine's, which the program makes from the same settings.
#include <string>
#include <vector>

#include "engine/engine.h"
#include "settings/settings.h"

namespace clicker {

struct AllCountry;
class AppRemoteConfig;
class GameObject;
class GameServices;
class InitCloud;
class InitIP;
class Text;

struct OnlineServiceViews {
  GameObject* updatePanel = nullptr;   // hidden at start; its button opens the store page
  Text* currentVersion = nullptr;      // long version text
  Text* currentVersionMenu = nullptr;  // short version text
  Text* userId = nullptr;              // the user-id label
};

struct OnlineServiceRefs {
  InitIP* initIP = nullptr;
  AppRemoteConfig* remoteConfig = nullptr;
  InitCloud* initCloud = nullptr;
  GameServices* gameServices = nullptr;
};

// The country table, assets/countries.json: a JSON list of AllCountry
// records. Empty (and logged) when it cannot be read.
std::vector<AllCountry> LoadCountryTable(const std::string& assets_dir);

OnlineServiceRefs BuildOnlineServices(Engine& e, const Settings& settings, const OnlineServiceViews& views);

}  // namespace clicker
