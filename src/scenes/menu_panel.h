#pragma once
// The game scene's menu (the settings button in the top bar opens it): the
// language buttons, the music toggle, the no-ads offer and the version; the
// offer window that opens at start-up; and the language selector that fills
// the menu's texts and the scene's other dictionary texts.
#include <array>

#include "engine/engine.h"

namespace clicker {

class ADShow;
class AudioSource;
class Button;
class GameObject;
class LocalizationSystem;
class Offer;
class Setting;
class Text;
struct GameSceneRefs;

struct MenuRefs {
  Button* settingsButton = nullptr;  // in the top bar, opens the menu
  GameObject* menu = nullptr;
  std::array<Button*, 3> languageButtons{};  // English, Russian, Spanish
  Button* musicButton = nullptr;
  Setting* setting = nullptr;
  GameObject* offerWindow = nullptr;  // Offer's MainPane
  Offer* offer = nullptr;
  LocalizationSystem* localization = nullptr;
};

// Builds the menu and the offer window over the game (children of the
// canvas), the settings button into the top bar, and the selector. The
// scene's texts come from `scene`: its panels, support panel and
// notification must be built already; `topBarNoAds` is the top bar's no-ads
// label, `music` the source the toggle mutes.
MenuRefs BuildMenu(Engine& e, const GameSceneRefs& scene, GameObject& topBar, Text& topBarNoAds, ADShow& pacing,
                   AudioSource& music);

}  // namespace clicker
