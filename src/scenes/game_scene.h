#pragma once
// The game scene: the top bar with the coin balance, the twelve level panels
// and the game's components, wired together.
#include <array>

#include "platform/engine.h"

namespace clicker {

class UserData;
class EnemyAI;
class Text;
class Buff;
class EngineClicker;
class LevelSystem;
class AudioSource;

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
};

// Builds the scene into the engine (as a scene builder does).
GameSceneRefs BuildGameScene(Engine& engine);
// The last scene built by BuildGameScene.
const GameSceneRefs& LastGameScene();

// Registers every scene of the game by name and index.
void RegisterScenes(Engine& engine);

// Reference layout.
inline constexpr float kScreenWidth = 1080;
inline constexpr float kScreenHeight = 1920;
inline constexpr float kTopBarHeight = 180;
inline constexpr float kPanelHeight = 640;
inline constexpr float kPanelGap = 40;

}  // namespace clicker
