#pragma once
// The play-feel layer of the game scene, built over what the scene already
// has: each level panel's view (bars, captions, countdowns, grants, the
// defeated look, the covers' explanations), the toast and the line that says
// no advertisement has loaded, the no-ads confirmation and the statistics
// screen with its menu button. Called once the menu is built.
#include <array>

#include "engine/engine.h"

namespace clicker {

class LevelPanelView;
class StatsScreen;
class Toast;
class Button;
class Text;
struct GameSceneRefs;

struct FeelRefs {
  std::array<LevelPanelView*, 12> views{};  // by level
  Toast* toast = nullptr;
  Text* balance = nullptr;         // the top bar's readable balance
  GameObject* adStatus = nullptr;  // the no-advertisement line
  StatsScreen* stats = nullptr;
  Button* statsButton = nullptr;  // in the menu
};

FeelRefs BuildFeelViews(Engine& e, const GameSceneRefs& scene, GameObject& topBar);

}  // namespace clicker
