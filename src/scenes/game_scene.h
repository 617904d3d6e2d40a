#pragma once
// The game scene: the top bar with the coin balance, the twelve level panels
// and the game's components, wired together.
#include <array>
#include <string>

#include "engine/engine.h"
#include "scenes/feel_views.h"
#include "scenes/gem_panel.h"
#include "scenes/menu_panel.h"
#include "scenes/stage_name.h"
#include "scenes/start_scene.h"
#include "settings/settings.h"

namespace clicker {

class UserData;
class EnemyAI;
class Text;
class Buff;
class EngineClicker;
class LevelSystem;
class AudioSource;
class Button;
class ADInitialize;
class ADShow;
class Cheats;
class SysNotification;
class AdPresenter;

inline constexpr int kLevelCount = 12;

// What tests and tools need to reach after building.
struct GameSceneRefs {
  GameObject* canvas = nullptr;
  GameObject* content = nullptr;  // holds the panels, scrolls
  std::array<GameObject*, kLevelCount> panels{};
  UserData* userData = nullptr;
  EnemyAI* enemyAI = nullptr;
  Text* coinLabel = nullptr;
  std::array<Buff*, kLevelCount> buffs{};
  std::array<EngineClicker*, kLevelCount> clickers{};  // gold levels only
  LevelSystem* levelSystem = nullptr;
  AudioSource* clickAudio = nullptr;  // shared by every gold level
  GameObject* coinTemplate = nullptr;
  GameObject* autoClicker = nullptr;  // the auto-clicker indicator, hidden
  ADInitialize* adInitialize = nullptr;
  ADShow* adShow = nullptr;
  GameObject* supportPanel = nullptr;  // child 0: offers 0..2, thank-you views 3..5; child 3: close
  Button* disableAdsButton = nullptr;
  Cheats* cheats = nullptr;
  SysNotification* notification = nullptr;
  AdPresenter* adPresenter = nullptr;
  MenuRefs menu;     // the menu, the offer window, the music toggle, the language selector
  GemPanelRefs gem;  // the payout screen
  FeelRefs feel;     // bars, countdowns, grants, the toast, the statistics screen
};

// What the scenes take from the settings.
struct GameSceneOptions {
  std::string mediationAppKey = DefaultMediationAppKey();
  StageName stage = StageName::kNone;  // the screenshot test's --stage, if any
  int fps = 60;                        // target frame rate, set when the scene starts
  bool music = true;                   // false: the music source stays silent and its loop is never made
  // The payout screen's collection endpoint and report password.
  std::string payoutUrl = OpsAddress(DefaultOpsUrl(), OpsRoute::Payout);
  std::string reportPassword = DefaultReportPassword();
};

// Builds the scene into the engine (as a scene builder does).
GameSceneRefs BuildGameScene(Engine& engine, const GameSceneOptions& options = {});

// Registers the game scene (index 1). Returns its references, filled again
// each time the engine builds that scene and valid as long as the engine.
const GameSceneRefs& RegisterGameScene(Engine& engine, GameSceneOptions options = {});

// Registers every scene of the game by name and index: the start scene (see
// scenes/start_scene.h), which the game loads first, and the game scene,
// whose references it returns.
const GameSceneRefs& RegisterScenes(Engine& engine, GameSceneOptions options = {}, StartSceneOptions start = {});

// Reference layout.
inline constexpr float kScreenWidth = 1080;
inline constexpr float kScreenHeight = 1920;
inline constexpr float kTopBarHeight = 180;
inline constexpr float kPanelHeight = 640;
inline constexpr float kPanelGap = 40;

}  // namespace clicker
